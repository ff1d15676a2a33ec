/*
 * Gives each viewpoint its fixed lowercase name; a value outside the enum reads as "isometric".
 */
#include "Stratavue/Player/Viewpoint.h"

namespace stratavue {

std::string_view toString(Viewpoint viewpoint)
{
    switch (viewpoint) {
    case Viewpoint::isometric:
        return "isometric";
    case Viewpoint::top:
        return "top";
    case Viewpoint::front:
        return "front";
    }
    return "isometric";
}

} // namespace stratavue
