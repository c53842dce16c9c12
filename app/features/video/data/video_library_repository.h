#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/video/data/video_rows.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>

// The teacher's library of protected videos, for the preview page.
class VideoLibraryRepository {
 public:
  explicit VideoLibraryRepository(tx::BackendClient& client) : client(client) {}

  // The signed-in teacher's protected videos (materials of type video in the lessons of their
  // courses), newest first, each with the titles of its lesson, module and course beside it
  // ("درس", "وحدة", "مقرر" where that row has no title). Stops with the empty list at the first level that
  // has no rows. Signed out: the teacher's signed-out failure, before any request.
  QCoro::Task<HeldRows<VideoLibraryRow>> getVideoLibrary();

 private:
  tx::BackendClient& client;
};
