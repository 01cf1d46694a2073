#include "korvane/base/version.h"
