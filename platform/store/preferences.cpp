#include "platform/store/preferences.h"
