#pragma once

// The types a page, a dialog or a list names in its header without using them there: the services
// object, the kit's parts and the Qt widgets pages keep pointers to. Declared once here (as
// <iosfwd> does for the streams), so that a header includes this instead of repeating the list;
// the source file includes what it uses.

class AppServices;
class ChannelSubscription;

class BusyKeys;
class FilterChips;
class FormDialog;
template <class View>
class HeldRowsLoad;
class IconButton;
class InfoCardList;
struct InfoCardLook;
class KeyedColumn;
class PageBody;
class PageLoad;
class RowWork;
class SearchField;
class SummaryTiles;
class TapCard;
struct WriteSpec;

class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QWidget;
