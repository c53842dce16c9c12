#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace tx::docs {

// A QR code made with libqrencode from a token's bytes (8-bit mode, error correction M, the
// smallest version that holds them).
class QrCode {
 public:
  // Nothing when the data cannot be encoded (too long). Throws StateError when the documents module
  // cannot be loaded.
  static std::optional<QrCode> encode(const QByteArray& data);

  // Modules per side, without the quiet zone.
  int size() const { return size_; }
  bool dark(int x, int y) const { return modules_[size_t(y) * size_ + x]; }

  // The code in a square of `rect` on white, with a quiet zone of `quietModules` modules.
  void paint(QPainter& painter, const QRectF& rect, int quietModules = 4) const;
  QImage toImage(int side, int quietModules = 4) const;

  static constexpr int kQuietZone = 4;

 private:
  int size_ = 0;
  std::vector<bool> modules_;
};

// A square QR code of a fixed side on white.
class QrView : public QWidget {
  Q_OBJECT
 public:
  explicit QrView(QWidget* parent = nullptr);
  void setData(const QByteArray& data);
  void setSide(int side);
  int side() const { return side_; }
  bool hasCode() const { return code_.has_value(); }
  QSize sizeHint() const override { return QSize(side_, side_); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QrCode> code_;
  int side_ = 200;
};

}  // namespace tx::docs
