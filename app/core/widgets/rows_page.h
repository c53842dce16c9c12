#pragma once

#include "app/core/widgets/rows_load.h"

#include <QWidget>

class PageBody;

// A page that lists the rows of one load in its body: the load, the body it shows its states in,
// and what the tests ask of the load. The page makes both in its constructor and fills its list
// from the load's rows.
class RowsPage : public QWidget {
 public:
  bool isLoading() const { return load_->isBusy(); }
  // Loads finished so far; tests wait on this.
  int loadCount() const { return load_->finishedCount(); }

 protected:
  explicit RowsPage(QWidget* parent) : QWidget(parent) {}

  RowsLoad* load_ = nullptr;
  PageBody* body_ = nullptr;
};
