#pragma once

// Registers the fonts embedded in the library (Roboto and the Material icon font) with the font
// database and makes Roboto the application's font. Safe to call more than once.
void loadApplicationFonts();
