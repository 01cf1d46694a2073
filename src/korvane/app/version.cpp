#include "korvane/app/version.h"
