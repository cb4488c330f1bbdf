// Compiles only where the app layer's headers are visible.
#include "app/clock.h"
