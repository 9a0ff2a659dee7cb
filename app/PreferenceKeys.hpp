#pragma once
// Every key the application keeps in the preference store between runs, in one place.
namespace PreferenceKeys {

inline constexpr const char* Language = "Language";            // string: interface language code
inline constexpr const char* LanguageID = "LanguageID";        // integer: index of the locale
inline constexpr const char* SongCategory = "SongCategory";    // string: last category shown
inline constexpr const char* FilterCategory = "FilterCategory";// string: last filter, not read back
inline constexpr const char* NewUser = "NewUser";              // string: "No" after the first run
inline constexpr const char* Favorites = "Favorites";          // string: favourite songs
inline constexpr const char* SongRecordings = "SongRecordings";// string: recording entries

inline constexpr const char* All[] = {Language, LanguageID, SongCategory, FilterCategory,
                                      NewUser, Favorites, SongRecordings};

}  // namespace PreferenceKeys
