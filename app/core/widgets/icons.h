#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <initializer_list>

// Line icons drawn by the client itself, so that no icon font, image set or colour emoji is
// needed and every page shows one icon style. Pages name icons only through this set.
enum class AppIcon {
  Mail,
  Lock,
  Eye,
  EyeOff,
  WifiOff,
  Refresh,
  Logout,
  Family,
  LockReset,
  Password,
  CheckCircle,
  Checklist,
  Phone,
  BackArrow,  // points to the right: back, in a right-to-left window
  // Drawn in icons_more.cpp.
  School,
  Bell,
  Book,
  Share,
  Check,
  Hourglass,
  PersonMinus,
  Qr,
  Explore,
  Search,
  Clear,
  SearchOff,
  Category,
  Person,
  Place,
  Payments,
  Sparkle,
  ArrowUp,
  ArrowDown,
  ArrowForward,
  Chevron,
  Error,
  Add,
  Send,
  Assignment,
  Quiz,
  Attendance,
  Notes,
  Chat,
  Calendar,
  Badge,
  Grade,
  Course,
  Close,
  Warning,
  Info,
  Delete,
  Edit,
  Link,
  File,
  Video,
  Clock,
  Construction,
  Play,
  // Media controls; the seek icons point as media symbols do everywhere (back in time: left).
  Pause,
  SeekBackward,
  SeekForward,
  Fullscreen,
  FullscreenExit,
  Move,
  PushPin,
  Smiley,
  Save,
  MoreVert,
  Key,
  PersonAdd,
  PlayCircle,
  Document,
  Image,
  Folder,
  Wave,
  Inbox,
  Attach,
  Headset,
  Cloud,
  LockOpen,
  Globe,
  // Notices: an announcement, "all read", a failed connection, a handed-in sheet, a new notice.
  Megaphone,
  DoneAll,
  CloudOff,
  AssignmentDone,
  BellRinging,
  Wifi
};

QPixmap appIconPixmap(AppIcon icon, int size, const QColor& color);
QIcon appIcon(AppIcon icon, const QColor& color, int size = 24);
// A filled round ground of `size` logical pixels in one colour, smoothed at its edge: what a
// painted row's avatar stands on. Kept like the icons: smoothing a circle anew for every row
// painted costs more than the row's text.
QPixmap appDiscPixmap(int size, const QColor& color);
// The icon in the application's colours and size. An icon that points along the text (the send
// arrow) points the way the application reads.
// An icon for a line of the given direction: drawn for left to right and turned round for a
// right-to-left reader.
QIcon readingIcon(AppIcon icon, const QColor& color, Qt::LayoutDirection direction, int size = 24);
// A label showing the icon at the given size.
QLabel* appIconLabel(AppIcon icon, int size, const QColor& color, QWidget* parent = nullptr);

// A transparent square of `size` logical pixels at the screen's pixel ratio with a painter on it,
// set for line icons in one colour: round caps and joins, a stroke that grows with the size.
class IconCanvas {
 public:
  IconCanvas(int size, const QColor& color);
  QPainter& painter() { return painter_; }
  // Ends the painting and gives the icon.
  QPixmap finish();

 private:
  QPixmap pixmap_;
  QPainter painter_;
};

// A line through points given as shares of the icon's size `s`; closed: back to the first point.
void drawPolyline(QPainter& p, double s, std::initializer_list<QPointF> points, bool closed = false);
// A padlock; open: its shackle lifted and swung aside.
void drawLock(QPainter& p, double s, bool open);
// Three signal arcs over a dot, as the network icons show them.
void drawWifiSignal(QPainter& p, double s);
