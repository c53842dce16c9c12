#include "app/features/teacher/presentation/teacher_gated_page.h"

#include "app/core/services/app_services.h"

#include <QVBoxLayout>

TeacherGatedPage::TeacherGatedPage(AppServices& services, const QString& name, const ScreenMaker& makeScreen,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* gate = services.page(routes::TeacherToolsGate{[this, &makeScreen](QWidget* in) {
                                  screen_ = makeScreen(in);
                                  return screen_;
                                }},
                                this);
  layout->addWidget(gate);
}
