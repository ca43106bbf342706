#pragma once

// Whether the sound server may be given a cookie of zeros: with no cookie
// of the user's anywhere libpulse looks, it would write one into the home
// folder, for a server on the user's own socket that knows them by their
// credentials and never asks for it. A server named elsewhere, or a cookie
// named in the client settings, is libpulse's to handle as the user set it.
bool zeroCookieWillDo();
