#pragma once

namespace lb {
class LocalBackend;
// What the hosted database does around the course shares board: a new post gets its author and
// its status (pending while the course asks for approval, a course without settings included),
// course_student_posts_public shows the posts with their author's name. Who reads and writes them
// is the access rules' business.
void registerCourseSharesView(LocalBackend& backend);
}  // namespace lb
