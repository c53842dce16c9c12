#pragma once

// A paint device for tests of what a reader sees: it keeps each run of text drawn on it, where it
// begins and which way it runs.

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <algorithm>
#include <climits>

namespace testing {

// A paint device that keeps the runs of text drawn on it and where each begins: what a reader
// meets from left to right.
class TextRunRecorder : public QPaintDevice {
 public:
  struct Run {
    qreal x;
    QString text;
    bool rightToLeft;
  };
  QList<Run> runs;

  QPaintEngine* paintEngine() const override { return &engine_; }

  // The characters of the recorded runs as they stand from left to right (a right-to-left run's
  // letters turned round).
  QString shownLeftToRight() const {
    QList<Run> sorted = runs;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Run& a, const Run& b) { return a.x < b.x; });
    QString out;
    for (const Run& run : sorted) {
      QString shown = run.text;
      if (run.rightToLeft) std::reverse(shown.begin(), shown.end());
      out += shown;
    }
    return out;
  }

  // The letters, digits and separators of the recorded runs as they stand from left to right.
  QString leftToRight() const {
    QString out;
    for (const QChar c : shownLeftToRight())
      if ((c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u':' || c == u'/' || c == u'%' || c == u'.')
        out += c;
    return out;
  }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return 1000;
      case PdmHeight: return 600;
      case PdmWidthMM: return 264;
      case PdmHeightMM: return 159;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRunRecorder* device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      const QPointF mapped = painter() ? painter()->transform().map(at) : at;
      device_->runs << Run{mapped.x(), item.text(), bool(item.renderFlags() & QTextItem::RightToLeft)};
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TextRunRecorder* device_;
  };
  mutable Engine engine_{this};
};

}  // namespace testing
