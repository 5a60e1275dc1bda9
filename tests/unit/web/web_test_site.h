#pragma once
// One fake marketplace per test program, started on first use.

#include "fakesite/fake_site.h"

namespace plexomar::test {

inline fakesite::FakeSite& SharedSite() {
  static fakesite::FakeSite* site = [] {
    auto* s = new fakesite::FakeSite();
    s->Start();
    return s;
  }();
  return *site;
}

}  // namespace plexomar::test
