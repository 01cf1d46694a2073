#include "korvane/version.h"
