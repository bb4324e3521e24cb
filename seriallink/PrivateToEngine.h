#pragma once
// Included by every header of this folder. The serial link belongs to the
// operation engine: front ends reach the port through the engine's verbs.
// Only targets that link seriallink directly see QUORVIS_SERIALLINK_USER.
#ifndef QUORVIS_SERIALLINK_USER
#error "seriallink is private to the operation engine: use TOperationEngine's port verbs"
#endif
