#pragma once

#include <functional>

class QWidget;

// Runs `react` after every resize of `watched`, for as long as `watched` lives: for a part that
// lays itself out by the room another widget of it has.
void whenResized(QWidget* watched, std::function<void()> react);
