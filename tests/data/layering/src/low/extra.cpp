#include "low/extra.hpp"
#include "low/low.hpp"
#include <GLFW/glfw3.h>
