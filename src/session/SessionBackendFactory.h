#pragma once
// Picks the backend of a non-SSH profile. Called on the GUI thread by the
// session tab, which moves the new backend to its worker thread.

#include "sessioncore/SessionBackend.h"

#include <functional>

struct Profile;

// A new backend without a parent; the caller takes ownership.
SessionBackend *createSessionBackend(const Profile &profile);

// What session tabs use: createSessionBackend, unless a test has installed
// a factory of its own. An empty function restores the real one.
using SessionBackendFactory = std::function<SessionBackend *(const Profile &)>;
void setSessionBackendFactory(SessionBackendFactory factory);
SessionBackend *createTabSessionBackend(const Profile &profile);
