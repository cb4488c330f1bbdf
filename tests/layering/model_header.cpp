// Compiles only where the model layer's headers are visible.
#include "model/view_geometry.h"
