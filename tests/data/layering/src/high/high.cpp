#include "high/high.hpp"
#include "low/extra.hpp"
