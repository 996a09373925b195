// XML parse speed: our in-place parser (mask 16, references decoded) against pugixml parsing in place,
// on a generated archive-like document (many small elements with attributes) and a text-heavy one.
// Each run parses a fresh copy of the text (the copy is not timed) and frees the tree. OursVsPugixml
// alternates the two in one run and reports both times and their ratio.
// Building a tree is mostly writing fresh memory; with --keep_heap the C library keeps freed memory
// for the next run (no trimming, no mapping of large blocks), which leaves the parsers' own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <malloc.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Common/Serialize/PugXml.h"

namespace {

constexpr size_t kTargetSize = 5 * 1024 * 1024;  // about the size of a large export archive

std::string ArchiveDocument() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"us-ascii\"?>\n<Archive>\n<System>\n"
                    "\t<AppVersion>3.1.4.15</AppVersion>\n</System>\n<AccessPoints>\n";
  char line[512];
  for (unsigned i = 0; doc.size() < kTargetSize; ++i) {
    std::snprintf(line, sizeof line,
                  "<AP mac=\"00:1A:2B:%02X:%02X:%02X\" ip=\"10.%u.%u.%u\" mode=\"%u\" level=\"%u\">\n"
                  "\t<Name>unit-%u</Name>\n"
                  "\t<Entry kind=\"addr\" mac=\"00:1A:2B:00:%02X:%02X\" port=\"%u\" age=\"%u\"/>\n"
                  "\t<Entry kind=\"scan\" ssid=\"plant &amp; yard\" rssi=\"-%u\" ch=\"%u\"/>\n"
                  "\t<Entry kind=\"port\" state=\"fwd\" cost=\"%u\" prio=\"128\"/>\n"
                  "\t<Version>01.02.%02x.00.00.07</Version>\n"
                  "</AP>\n",
                  (i >> 16) & 255, (i >> 8) & 255, i & 255, (i >> 16) & 255, (i >> 8) & 255, i & 255, i % 4,
                  i % 7, i, (i >> 8) & 255, i & 255, i % 8, i % 300, 40 + i % 50, 1 + i % 11, 4 + i % 16, i & 255);
    doc += line;
  }
  doc += "</AccessPoints>\n</Archive>\n";
  return doc;
}

std::string TextDocument() {
  const std::string paragraph =
      "The unit lost its parent at 10:42 and rejoined through the repeater on channel 11 after "
      "a scan of all channels; signal levels stayed between -61 and -58 dBm for the rest of the hour. "
      "Operators noted that the mast &amp; cabinet were inspected, and the link was reported stable "
      "to the control room without further action. ";
  std::string doc = "<?xml version=\"1.0\"?>\n<Notes>\n";
  for (unsigned i = 0; doc.size() < kTargetSize; ++i) {
    doc += "<Note id=\"" + std::to_string(i) + "\">\n";
    for (int k = 0; k < 8; ++k) doc += paragraph;
    doc += "\n</Note>\n";
  }
  doc += "</Notes>\n";
  return doc;
}

const std::string& Document(int which) {
  static const std::string archive = ArchiveDocument();
  static const std::string text = TextDocument();
  return which == 0 ? archive : text;
}

template <typename Parse>
void Run(benchmark::State& state, Parse parse) {
  const std::string& doc = Document(static_cast<int>(state.range(0)));
  std::vector<char> buf(doc.size() + 1);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buf.data(), doc.c_str(), doc.size() + 1);
    state.ResumeTiming();
    parse(buf.data(), doc.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
  state.SetLabel(state.range(0) == 0 ? "archive" : "text");
}

void ParseOurs(char* text, size_t) {
  pug::xml_parser parser;
  parser.parse(text, pug::kParseProgram);
  benchmark::DoNotOptimize(parser.document().ChildCount());
}

// pugixml with the same work as ours: elements, attributes, text, CDATA, references decoded.
void ParsePugixmlSameWork(char* text, size_t size) {
  pugi::xml_document doc;
  doc.load_buffer_inplace(text, size, pugi::parse_minimal | pugi::parse_escapes | pugi::parse_cdata,
                          pugi::encoding_utf8);
  benchmark::DoNotOptimize(doc.first_child());
}

// pugixml with its default options (also end-of-line and attribute white-space normalisation).
void ParsePugixmlDefault(char* text, size_t size) {
  pugi::xml_document doc;
  doc.load_buffer_inplace(text, size, pugi::parse_default, pugi::encoding_utf8);
  benchmark::DoNotOptimize(doc.first_child());
}

void Ours(benchmark::State& state) { Run(state, ParseOurs); }
void PugixmlSameWork(benchmark::State& state) { Run(state, ParsePugixmlSameWork); }
void PugixmlDefault(benchmark::State& state) { Run(state, ParsePugixmlDefault); }

// Ours and pugixml (same work) in turn within each iteration, so that both meet the same load on a
// shared machine: the ratio (pugixml's time over ours, above 1 when ours is faster) holds up where
// the separate runs above drift by more than the difference between the parsers.
void OursVsPugixml(benchmark::State& state) {
  const std::string& doc = Document(static_cast<int>(state.range(0)));
  std::vector<char> buf(doc.size() + 1);
  using Clock = std::chrono::steady_clock;
  auto timed = [&](void (*parse)(char*, size_t)) {
    std::memcpy(buf.data(), doc.c_str(), doc.size() + 1);
    Clock::time_point start = Clock::now();
    parse(buf.data(), doc.size());
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double ours = 0;
  double pugixml = 0;
  bool oursFirst = true;
  for (auto _ : state) {
    // Each goes first every other time: the one after finds the heap as the other left it.
    double a = 0;
    double b = 0;
    if (oursFirst) {
      a = timed(ParseOurs);
      b = timed(ParsePugixmlSameWork);
    } else {
      b = timed(ParsePugixmlSameWork);
      a = timed(ParseOurs);
    }
    oursFirst = !oursFirst;
    ours += a;
    pugixml += b;
    state.SetIterationTime(a + b);
  }
  state.counters["ours_ms"] = benchmark::Counter(ours * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["pugixml_ms"] = benchmark::Counter(pugixml * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = ours > 0 ? pugixml / ours : 0;
  state.SetLabel(state.range(0) == 0 ? "archive" : "text");
}

}  // namespace

BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlSameWork)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PugixmlDefault)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursVsPugixml)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep_heap") == 0) {
      mallopt(M_MMAP_THRESHOLD, 256 << 20);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
