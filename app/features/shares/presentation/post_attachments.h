#pragma once

#include "platform/async/async.h"

#include <QString>
#include <memory>

class AppServices;
class CourseSharesRepository;
class QWidget;

// What the shares pages do with a post's files through their services: the picker and the
// document output are the page's, the checks, storage and records the repository's.
namespace postattachments {

// Lets the user pick the post's files and stores them; how many were recorded, none when the
// picker was cancelled or nothing was picked.
QCoro::Task<qsizetype> pickAndUpload(AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                                        QString postId);
// Shows the attachment in the client's viewer over `page` (or offers to save it); throws a failure
// with a finished message when no link is made or the file can be neither shown nor saved.
QCoro::Task<> open(QWidget* page, AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                   QString storagePath);

}  // namespace postattachments
