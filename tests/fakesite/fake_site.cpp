#include "fakesite/fake_site.h"
