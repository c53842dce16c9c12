#pragma once

#include <QWidget>
#include <memory>

class AppServices;
class AttendanceRepository;

// Where a student would scan the teacher's attendance QR code. This desktop client has no camera
// scanner, so the page only says that attendance by QR is registered from a phone. Pushed by the
// student home; closing it changes nothing.
class StudentQrAttendancePage : public QWidget {
  Q_OBJECT
 public:
  explicit StudentQrAttendancePage(AppServices& services, QWidget* parent = nullptr);
  ~StudentQrAttendancePage() override;

 private:
  // Kept for the scanner a phone build has; nothing here calls it.
  std::shared_ptr<AttendanceRepository> repository_;
};
