#pragma once

#include "app/core/data/conversation_feed.h"
#include "app/core/widgets/conversation_view.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/course_chat/presentation/course_chat_composer.h"
#include "app/features/course_chat/presentation/course_chat_session.h"

#include <QWidget>

class AppBar;
class CourseChatFiles;
class CourseChatModeration;
namespace tx {
class UrlLauncher;
}

// The banners over the chat's list: the members online with the user's role, and the chat's state.
struct CourseChatBanners {
  QFrame* online = nullptr;
  QLabel* onlineText = nullptr;
  QLabel* role = nullptr;
  QFrame* disabled = nullptr;
  QFrame* paused = nullptr;
  QFrame* frozen = nullptr;
};

// The group chat of one course, for its teacher (the owner), its students and the moderators the
// owner appoints. It works out what the signed-in user may do, shows the newest messages in a
// list that stays smooth with thousands, adds messages as the live feed "course-chat-<id>" brings
// them (never reloading the list), counts the members online on "course-chat-presence-<id>",
// sends texts and files, and gives the owner and the moderators their management dialogs.
//
// Its parts: the session (rights, names, files, channels and the loads), the composer (writing and
// sending), the files (opening attachments) and the moderation (deletion and the dialogs); the
// page itself lays them out and shows the state.
class StudentCourseChatPage : public QWidget {
  Q_OBJECT
 public:
  StudentCourseChatPage(AppServices& services, QString courseId, QString courseTitle, QWidget* parent = nullptr);

 private:
  AppBar* makeBar(const QString& courseTitle);
  void makeList(tx::UrlLauncher& launcher);
  void render();

  CourseChatSession* session = nullptr;
  CourseChatComposer* composer = nullptr;
  CourseChatFiles* files = nullptr;
  CourseChatModeration* moderation = nullptr;
  ConversationView* list = nullptr;
  PageBody* body = nullptr;
  QStackedWidget* content = nullptr;
  QWidget* emptyView = nullptr;
  QToolButton* manageButton = nullptr;
  QToolButton* refreshButton = nullptr;
  CourseChatBanners banners;
};
