#pragma once

namespace lb {
class LocalBackend;
// What the hosted database does around the course shares board: a new post gets its author and
// its status (pending while the course asks for approval, a course without settings included),
// course_student_posts_public shows the posts with their author's name, a member reads published
// posts and their own, the course's owner reads every post of the course and alone may change a
// post's status.
void registerCourseSharesRules(LocalBackend& backend);
}  // namespace lb
