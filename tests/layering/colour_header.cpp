// Compiles only where the colour layer's headers are visible.
#include "colour/shade.h"
