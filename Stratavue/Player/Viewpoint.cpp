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

std::optional<Viewpoint> viewpointFromString(std::string_view text)
{
    for (const Viewpoint viewpoint : allViewpoints) {
        if (toString(viewpoint) == text) {
            return viewpoint;
        }
    }
    return std::nullopt;
}

} // namespace stratavue
