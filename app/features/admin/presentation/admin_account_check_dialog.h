#pragma once

#include "app/features/admin/presentation/admin_dashboard_parts.h"

class QDialog;
class QWidget;

namespace adminhome {

// The result of the legacy teacher account check ("accountCheckDialog") over the window of
// `over`: the outcome's icon and message, then what the check found of the profile and of the
// sign-in record; closed by its close button.
QDialog* makeAccountCheckDialog(QWidget* over, const AccountCheck& check);

}  // namespace adminhome
