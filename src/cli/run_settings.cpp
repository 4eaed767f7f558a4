#include "cli/run_settings.hpp"
