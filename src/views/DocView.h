// What the main frame asks of its two views (the main list and the topology): the document's
// refresh, and the widget that the frame shows while the view is the active one.
#pragma once

class QWidget;

class IDocView {
 public:
  virtual ~IDocView() = default;
  // The document changed; `sender` is the view that caused it, or null. Hint 0 is a plain
  // refresh; the other hints are the document's.
  virtual void OnUpdate(IDocView* sender, int hint, void* hintObject) = 0;
  virtual QWidget* Widget() = 0;
};
