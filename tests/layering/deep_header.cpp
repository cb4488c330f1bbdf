// Compiles only where the deep layer's headers are visible.
#include "deep/floatexp.h"
