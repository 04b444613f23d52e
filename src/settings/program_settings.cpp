#include "program_settings.h"

namespace tv {

TProgramSettings ProgramSettings;

}  // namespace tv
