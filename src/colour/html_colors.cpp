/*
 * Keyword tables for colours: the basic and system keywords as name lists, and the named colours
 * as two arrays that pair up by index. ColorValues[i] is the value of ColorNames[i], so index 0
 * pairs "black" with "000000" and index 7 "aliceblue" with "F0F8FF"; reordering or inserting in
 * one array requires the same change in the other. The values are upper-case hex without a leading
 * '#', the same form ColorToHex produces, so its output can be compared with them directly.
 */
#include "colour/html_colors.h"

namespace tv::colour {

// clang-format off
const std::array<const char*, 16> BasicColors = {
    "black", "aqua",   "blue",   "fuchsia", "gray", "green",  "lime",  "maroon",
    "navy",  "olive",  "purple", "red",     "silver", "teal", "white", "yellow"};

// Alphabetical names only, with no value table beside them; their positions are not the indexes
// ResolveSystemColour reads, where index 0 is the scroll bar and not "activeborder".
const std::array<const char*, 28> SystemColors = {
    "activeborder",      "activecaption",    "appworkspace",        "background",
    "buttonface",        "buttonhighlight",  "buttonshadow",        "buttontext",
    "captiontext",       "graytext",         "highlight",           "highlighttext",
    "inactiveborder",    "inactivecaption",  "inactivecaptiontext", "infobackground",
    "infotext",          "menu",             "menutext",            "scrollbar",
    "threeddarkshadow",  "threedface",       "threedhighlight",     "threedlightshadow",
    "threedshadow",      "window",           "windowframe",         "windowtext"};

// Alphabetical except that black leads, aliceblue follows bisque and lightgreen precedes
// lightgray: the order the table has always had.
const std::array<const char*, 140> ColorNames = {
    "black", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "aliceblue",
    "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
    "chocolate", "coral", "cornflower", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan",
    "darkgoldenrod", "darkgray", "darkgreen", "darkkhaki", "darkmagenta", "darkolivegreen",
    "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue",
    "darkslategray", "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgray",
    "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia", "gainsboro",
    "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow", "honeydew", "hotpink",
    "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen",
    "lemonchiffon", "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow",
    "lightgreen", "lightgray", "lightpink", "lightsalmon", "lightseagreen", "lightskyblue",
    "lightslategray", "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta",
    "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple",
    "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
    "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite",
    "navy", "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod",
    "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru", "pink",
    "plum", "powderblue", "purple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon",
    "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue", "slateblue",
    "slategray", "snow", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato",
    "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen"};

// Some names share a value: "aqua" and "cyan" both map to 00FFFF, "fuchsia" and "magenta" both to
// FF00FF, so a lookup by value returns the first of the pair, and the reverse lookup is not
// unique.
const std::array<const char*, 140> ColorValues = {
    "000000", "FAEBD7", "00FFFF", "7FFFD4", "F0FFFF", "F5F5DC", "FFE4C4", "F0F8FF",
    "FFEBCD", "0000FF", "8A2BE2", "A52A2A", "DEB887", "5F9EA0", "7FFF00",
    "D2691E", "FF7F50", "6495ED", "FFF8DC", "DC143C", "00FFFF", "00008B", "008B8B",
    "B8860B", "A9A9A9", "006400", "BDB76B", "8B008B", "556B2F",
    "FF8C00", "9932CC", "8B0000", "E9967A", "8FBC8F", "483D8B",
    "2F4F4F", "00CED1", "9400D3", "FF1493", "00BFFF", "696969",
    "1E90FF", "B22222", "FFFAF0", "228B22", "FF00FF", "DCDCDC",
    "F8F8FF", "FFD700", "DAA520", "808080", "008000", "ADFF2F", "F0FFF0", "FF69B4",
    "CD5C5C", "4B0082", "FFFFF0", "F0E68C", "E6E6FA", "FFF0F5", "7CFC00",
    "FFFACD", "ADD8E6", "F08080", "E0FFFF", "FAFAD2",
    "90EE90", "D3D3D3", "FFB6C1", "FFA07A", "20B2AA", "87CEFA",
    "778899", "B0C4DE", "FFFFE0", "00FF00", "32CD32", "FAF0E6", "FF00FF",
    "800000", "66CDAA", "0000CD", "BA55D3", "9370DB",
    "3CB371", "7B68EE", "00FA9A", "48D1CC",
    "C71585", "191970", "F5FFFA", "FFE4E1", "FFE4B5", "FFDEAD",
    "000080", "FDF5E6", "808000", "6B8E23", "FFA500", "FF4500", "DA70D6", "EEE8AA",
    "98FB98", "AFEEEE", "DB7093", "FFEFD5", "FFDAB9", "CD853F", "FFC0CB",
    "DDA0DD", "B0E0E6", "800080", "FF0000", "BC8F8F", "4169E1", "8B4513", "FA8072",
    "F4A460", "2E8B57", "FFF5EE", "A0522D", "C0C0C0", "87CEEB", "6A5ACD",
    "708090", "FFFAFA", "00FF7F", "4682B4", "D2B48C", "008080", "D8BFD8", "FF6347",
    "40E0D0", "EE82EE", "F5DEB3", "FFFFFF", "F5F5F5", "FFFF00", "9ACD32"};
// clang-format on

}  // namespace tv::colour
