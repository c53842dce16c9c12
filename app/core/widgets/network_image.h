#pragma once

#include <QImage>
#include <QLabel>
#include <QString>
#include <optional>

// A picture fetched from its public link and shown at a fixed height (its width follows the
// picture's proportions, never wider than the space given), with a line of text in its place when
// the link is empty, not http or https, unreachable, or gives bytes that are no picture. Fetching
// starts when the link is set; a later link wins over a fetch still running. A link fetched before
// in this process shows its picture at once (settled is then emitted before setLink returns).
class NetworkImage : public QLabel {
  Q_OBJECT
 public:
  NetworkImage(int height, QString fallbackText, QWidget* parent = nullptr);

  void setLink(const QString& link);
  const QString& link() const { return link_; }

  enum class State { Empty, Loading, Shown, Failed };
  State state() const { return state_; }

 signals:
  // The fetch of the current link ended (shown or failed).
  void settled();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showPicture();
  void showFallback();

  int height_;
  QString fallbackText_;
  QString link_;
  std::optional<QImage> image_;
  State state_ = State::Empty;
  quint64 generation_ = 0;
};
