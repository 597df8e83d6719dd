// WPG reader: WordPerfect Graphics versions 1 and 2. Entry points sniffWpg
// and decodeWpg in codecs.h.
#pragma once
