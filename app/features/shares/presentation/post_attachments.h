#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QString>
#include <memory>

class AppServices;
class CourseSharesRepository;

// What the shares pages do with a post's files through their services: the picker and the link
// launcher are the page's, the checks, storage and records the repository's.
namespace postattachments {

// Lets the user pick the post's files and stores them; the rows recorded, empty when the picker
// was cancelled or nothing was picked.
QCoro::Task<tx::JsonList> pickAndUpload(AppServices& services, std::shared_ptr<CourseSharesRepository> repository,
                                        QString postId);
// Opens the attachment's signed link in the browser; throws a failure with a finished message
// when no link is made or the launcher cannot open it.
QCoro::Task<> open(AppServices& services, std::shared_ptr<CourseSharesRepository> repository, QString storagePath);

}  // namespace postattachments
