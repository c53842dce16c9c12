#include "platform/ui/deep_links.h"
