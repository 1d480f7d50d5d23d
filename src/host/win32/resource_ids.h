#pragma once
// Shared by the resource script and the code that loads its resources.

// The number Windows itself uses for an application's main icon (IDI_APPLICATION).
#define VALDORO_ICON_GROUP 32512
