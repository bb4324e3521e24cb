#include "stream/ui/StreamTab.h"
