// Where the fields of the settings template reply (type 17) and of the settings reply (type 18)
// lie, record by record: the one description read by the template, its definitions and the
// settings decoder.
#pragma once

#include <cstddef>

#include "protocol/DeviceMsgHeader.h"

// --- template reply: the header's count is the number of records and its payload length counts
// the version too; the records follow the version ---
constexpr size_t kTemplateVersionOffset = kDeviceMsgHeaderSize;
constexpr size_t kTemplateRecordsOffset = 24;

// Template record: a 10-byte head {16-bit id, 16-bit type, 32-bit attribute word, 16-bit payload
// length}, then the name length, the name and, for an enumeration, the name count, the text length
// and the comma-separated names.
constexpr size_t kTemplateRecordIdOffset = 0;
constexpr size_t kTemplateRecordTypeOffset = 2;
constexpr size_t kTemplateRecordAttrOffset = 4;
constexpr size_t kTemplateRecordLengthOffset = 8;
constexpr size_t kTemplateRecordHeadSize = 10;
constexpr size_t kTemplateRecordNameLengthOffset = kTemplateRecordHeadSize;
constexpr size_t kTemplateRecordNameOffset = kTemplateRecordNameLengthOffset + 1;

// --- settings reply: records behind the header, each a 6-byte head {16-bit id, 16-bit attribute,
// 16-bit value length} and its value ---
constexpr size_t kSettingRecordIdOffset = 0;
constexpr size_t kSettingRecordAttrOffset = 2;
constexpr size_t kSettingRecordLengthOffset = 4;
constexpr size_t kSettingRecordHeadSize = 6;
