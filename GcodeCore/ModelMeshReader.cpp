/*
 * Turns a model archive into either the bytes of its first G-code plate or one flat list of
 * triangles in millimetres. payload picks the parts, parsePart streams a part through expat into a
 * Reader of meshes, components and build items, and Flattener walks from the roots down, reading
 * further parts as components name them. The cost of all roots is checked before the first
 * triangle is placed. One Budget is shared by all parts of a model, and a broken limit or a
 * cancellation leaves as an exception.
 */
#include "GcodeCore/ModelMeshReader.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeCore/DecimalText.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/TextDecoding.h"
#include "GcodeCore/ZipArchive.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace stratavue {

namespace {

using Transform = ModelMeshReader::Transform;
using Limits = ModelMeshReader::Limits;
using Vertex = std::array<double, 3>;
using IndexTriple = std::array<std::uint32_t, 3>;

constexpr std::int64_t cancellationInterval = 65'536;
constexpr std::size_t xmlChunkSize = std::size_t(1) << 20;
// Stands for any vertex index that cannot be in range.
constexpr std::uint32_t invalidIndex = UINT32_MAX;
// Holds the place of a vertex that could not be read, so that later indices still count right;
// triangles that use it are left out.
constexpr Vertex unusableVertex{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};

// Testing x is enough: finiteAttribute lets no NaN through, so a NaN there can only come from
// unusableVertex.
bool isUsable(const Vertex& vertex) { return !std::isnan(vertex[0]); }

struct Component {
    std::int64_t objectID = 0;
    // The translation is still in the unit of the part that wrote it; it is converted when the
    // component is placed.
    Transform transform;
    std::optional<std::string> path; // the part holding the object; none for the same part
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<IndexTriple> indices;
};

// What the parts of one model have used of its budgets: counted over all parts, as entity
// expansion lets every part of a few kilobytes stand for millions of elements.
struct Budget {
    Limits limits;
    std::int64_t vertices = 0;
    std::int64_t triangles = 0;
};

// Collects the objects, components and build items of one model part from expat's events.
struct Reader {
    // The handlers are called from expat's C code, so a refusal or a cancellation is noted here
    // and thrown by parsePart once XML_Parse has returned.
    std::optional<ParseError> failure;
    bool isCancelled = false;
    double unitScale = 1.0;
    std::int64_t nodesSinceCancellationCheck = 0;
    // The working lists of the object being read; endElement copies them into the maps below under
    // the object's id.
    std::vector<Vertex> vertices;
    std::vector<IndexTriple> indices;
    // Set only within an object that is to be read. While it is empty, vertices, triangles and
    // components are passed over.
    std::optional<std::int64_t> currentObjectID;
    std::vector<Component> currentComponents;
    std::map<std::int64_t, Mesh> meshes;
    std::map<std::int64_t, std::vector<Component>> components;
    std::vector<std::pair<std::int64_t, Transform>> buildItems;
    std::int64_t triangleTotal = 0;

    // Borrowed from parsePart's handle and set back to null there, as the Reader outlives the
    // parser.
    XML_Parser parser = nullptr;
    std::stop_token stop;
    Budget* budget = nullptr;

    void refuse(const char* limit)
    {
        failure = ParseError::archiveLimit(limit);
        // XML_FALSE makes the stop final: XML_Parse then returns an error, and parsePart finds the
        // reason in failure.
        XML_StopParser(parser, XML_FALSE);
    }
};

// Expat passes attributes as alternating names and values, ended by a null name, hence the steps
// of two.
const char* attribute(const XML_Char** attributes, const char* name)
{
    for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
        if (std::strcmp(at[0], name) == 0) {
            return at[1];
        }
    }
    return nullptr;
}

std::optional<std::int64_t> integerAttribute(const XML_Char** attributes, const char* name)
{
    const char* value = attribute(attributes, name);
    return value ? parseIntegerText(value) : std::nullopt;
}

std::optional<double> finiteAttribute(const XML_Char** attributes, const char* name)
{
    const char* value = attribute(attributes, name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto number = parseDoubleText(value);
    return (number && std::isfinite(*number)) ? number : std::nullopt;
}

Transform transformAttribute(const XML_Char** attributes)
{
    const char* value = attribute(attributes, "transform");
    if (value == nullptr) {
        return Transform::identity();
    }
    // A transform that cannot be read places the object untransformed instead of failing the
    // model.
    return Transform::parse(value).value_or(Transform::identity());
}

double unitScale(const char* unit)
{
    if (unit == nullptr) {
        return 1.0;
    }
    const std::string_view name(unit);
    if (name == "micron") {
        return 0.001;
    }
    if (name == "centimeter") {
        return 10.0;
    }
    if (name == "inch") {
        return 25.4;
    }
    if (name == "foot") {
        return 304.8;
    }
    if (name == "meter") {
        return 1000.0;
    }
    // Millimetres stand for an unknown unit as they do for a missing one.
    return 1.0;
}

std::uint32_t storedIndex(std::int64_t index)
{
    // A plain cast would wrap: 4294967296 would become 0 and name a real vertex. Negative and
    // oversized indices instead share one value that emit's range check turns away.
    return (index < 0 || index >= std::int64_t(invalidIndex)) ? invalidIndex : std::uint32_t(index);
}

void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto& reader = *static_cast<Reader*>(userData);
    if (++reader.nodesSinceCancellationCheck >= cancellationInterval) {
        reader.nodesSinceCancellationCheck = 0;
        if (reader.stop.stop_requested()) {
            reader.isCancelled = true;
            XML_StopParser(reader.parser, XML_FALSE);
            return;
        }
    }
    const std::string_view element(name);
    if (element == "vertex") {
        if (!reader.currentObjectID) {
            return;
        }
        // Charged before the vertex is stored, and shared by all parts: with a limit of 1000, the
        // 1000th vertex is kept and the 1001st ends the parse.
        if (++reader.budget->vertices > reader.budget->limits.vertices) {
            reader.refuse("tooManyVertices");
            return;
        }
        const auto x = finiteAttribute(attributes, "x");
        const auto y = finiteAttribute(attributes, "y");
        const auto z = finiteAttribute(attributes, "z");
        reader.vertices.push_back(x && y && z ? Vertex{*x, *y, *z} : unusableVertex);
    } else if (element == "triangle") {
        if (!reader.currentObjectID) {
            return;
        }
        const auto v1 = integerAttribute(attributes, "v1");
        const auto v2 = integerAttribute(attributes, "v2");
        const auto v3 = integerAttribute(attributes, "v3");
        // Nothing refers to a triangle by its position, so an incomplete one can be dropped
        // without a placeholder, unlike a vertex.
        if (!v1 || !v2 || !v3) {
            return;
        }
        reader.indices.push_back({storedIndex(*v1), storedIndex(*v2), storedIndex(*v3)});
        ++reader.triangleTotal;
        if (++reader.budget->triangles > reader.budget->limits.triangles) {
            reader.refuse("tooManyTriangles");
        }
    } else if (element == "model") {
        reader.unitScale = unitScale(attribute(attributes, "unit"));
    } else if (element == "object") {
        const char* type = attribute(attributes, "type");
        const bool isRead =
            type == nullptr || std::strcmp(type, "model") == 0 || std::strcmp(type, "solidsupport") == 0;
        // An object of another type, or without a readable id, leaves the id empty, which makes
        // the handlers skip its whole content.
        reader.currentObjectID = isRead ? integerAttribute(attributes, "id") : std::nullopt;
        // The lists still hold the previous object's elements, since endElement copies them and
        // does not empty them.
        reader.vertices.clear();
        reader.indices.clear();
        reader.currentComponents.clear();
    } else if (element == "component") {
        if (!reader.currentObjectID) {
            return;
        }
        const auto objectID = integerAttribute(attributes, "objectid");
        if (!objectID) {
            return;
        }
        Component component{*objectID, transformAttribute(attributes), std::nullopt};
        // The attribute's namespace prefix is the file's own choice, so any prefix before ":path"
        // is accepted; the first match counts.
        for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
            if (std::string_view(at[0]).ends_with(":path")) {
                component.path = std::string(at[1]);
                break;
            }
        }
        reader.currentComponents.push_back(std::move(component));
    } else if (element == "item") {
        const auto objectID = integerAttribute(attributes, "objectid");
        if (objectID) {
            reader.buildItems.emplace_back(*objectID, transformAttribute(attributes));
        }
    }
}

// Files the finished object under its id. Meshes and components are stored apart, and only when
// there are any, so an object may have either, both or neither. When an id comes twice, the later
// mesh replaces the earlier one, and likewise the components.
void XMLCALL endElement(void* userData, const XML_Char* name)
{
    auto& reader = *static_cast<Reader*>(userData);
    if (std::strcmp(name, "object") != 0 || !reader.currentObjectID) {
        return;
    }
    const std::int64_t id = *reader.currentObjectID;
    if (!reader.indices.empty()) {
        // Copies keep the working lists' capacity for the next object.
        reader.meshes[id] = Mesh{reader.vertices, reader.indices};
    }
    if (!reader.currentComponents.empty()) {
        reader.components[id] = reader.currentComponents;
    }
    reader.currentObjectID.reset();
}

// Frees the parser on every way out of parsePart, the exceptions included. It is created without
// namespace processing, so names arrive as written with their prefix, which the search for ":path"
// in startElement relies on.
struct ParserHandle {
    XML_Parser parser = XML_ParserCreate(nullptr);
    ~ParserHandle()
    {
        if (parser != nullptr) {
            XML_ParserFree(parser);
        }
    }
};

// Runs expat over one model part, event by event.
std::unique_ptr<Reader> parsePart(std::span<const std::byte> bytes, std::stop_token stop, Budget& budget)
{
    // Held on the heap so that its address stays put: expat keeps it as user data, and Flattener
    // uses it as a map key after the parse.
    auto reader = std::make_unique<Reader>();
    reader->stop = std::move(stop);
    reader->budget = &budget;
    ParserHandle handle;
    if (handle.parser == nullptr) {
        throw ParseError::corruptArchive("malformedModelXML");
    }
    reader->parser = handle.parser;
    XML_SetUserData(handle.parser, reader.get());
    XML_SetElementHandler(handle.parser, startElement, endElement);

    bool parserFailed = false;
    std::size_t at = 0;
    // It sets the size of the next block: with 3 MiB held, expat gets up to 3 MiB next instead of
    // 1 MiB. The cap at INT_MAX is there because XML_Parse takes its length as an int.
    std::size_t pending = 0; // bytes expat holds of an unfinished token
    // The body runs once even for an empty part: expat then gets a final block of no bytes, finds
    // no root element and fails, so the part is reported as malformed.
    do {
        // Expat reads an unfinished token again from its start with every block it gets: blocks
        // at least as large as what it holds keep that work in proportion to the token.
        const std::size_t chunk = std::min({std::max(xmlChunkSize, pending), bytes.size() - at, std::size_t(INT_MAX)});
        const bool isFinal = at + chunk == bytes.size();
        if (XML_Parse(handle.parser, reinterpret_cast<const char*>(bytes.data() + at), int(chunk), isFinal) !=
            XML_STATUS_OK) {
            parserFailed = true;
            break;
        }
        at += chunk;
        // Between blocks, expat's position is the start of the token it could not finish yet.
        const XML_Index parsed = std::max<XML_Index>(0, XML_GetCurrentByteIndex(handle.parser));
        // With 1,048,576 bytes fed and the position at 1,048,000, 576 bytes are pending. A
        // negative position counts as 0, which makes everything fed so far pending.
        pending = at - std::min(at, std::size_t(parsed));
        // Expat has to buffer an unfinished token whole, so this bounds the memory that one
        // endless tag or attribute can take.
        if (std::int64_t(pending) > budget.limits.tokenBytes) {
            reader->failure = ParseError::archiveLimit("tokenTooLarge");
            break;
        }
    } while (at < bytes.size());
    reader->parser = nullptr;

    // Stopping the parser makes XML_Parse fail too, so the cancellation and the noted failure come
    // before parserFailed; otherwise both would be reported as malformed XML.
    if (reader->isCancelled) {
        throw Cancelled();
    }
    if (reader->failure) {
        throw *reader->failure;
    }
    if (parserFailed) {
        throw ParseError::corruptArchive("malformedModelXML");
    }
    return reader;
}

float toFloat(double value)
{
    // Out-of-range doubles become infinities rather than undefined conversions.
    if (value > double(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -double(std::numeric_limits<float>::max())) {
        return -std::numeric_limits<float>::infinity();
    }
    return float(value);
}

// The same placement with its translation, written in a part's unit, in millimetres.
Transform inMillimetres(Transform transform, double unitScale)
{
    // Only the last three values are lengths; the first nine turn and scale and have no unit. A
    // translation of 2 in an inch part becomes 50.8.
    for (std::size_t i = 9; i < 12; ++i) {
        transform.values[i] *= unitScale;
    }
    return transform;
}

// The name a part path refers to: without leading "/", in lower case (as the archive matches it).
std::string normalisedPartName(std::string_view path)
{
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    return asciiLowercased(path);
}

// Places objects and their components into one flat list of triangles in millimetres, counting
// the work. Each part declares its own unit: its vertices and the translations it writes are
// converted by it, so a part in millimetres placed by an inch model keeps its size.
class Flattener {
public:
    Flattener(const ModelMeshReader::Resolver& resolve, std::stop_token stop, Budget& budget)
        : resolve_(resolve), stop_(std::move(stop)), budget_(budget)
    {}

    // `transform` places the object's part, in millimetres, in the build.
    void emit(std::int64_t objectID, const Reader& reader, const Transform& transform, int depth)
    {
        count(1);
        // Every visit is a placement, even of an object that has no mesh or does not exist, so
        // empty components use up the limit too.
        if (++placements_ > ModelMeshReader::maximumPlacements) {
            throw ParseError::archiveLimit("tooComplex");
        }
        if (depth >= ModelMeshReader::maximumComponentDepth) {
            throw ParseError::archiveLimit("componentDepth");
        }
        if (const auto mesh = reader.meshes.find(objectID); mesh != reader.meshes.end()) {
            const auto& vertices = mesh->second.vertices;
            for (const IndexTriple& triple : mesh->second.indices) {
                count(1);
                // The indices are checked here, against the object's complete vertex list, and not
                // while parsing, where later vertices may still be to come. A bad index costs its
                // own triangle only.
                if (triple[0] >= vertices.size() || triple[1] >= vertices.size() || triple[2] >= vertices.size()) {
                    continue;
                }
                if (!isUsable(vertices[triple[0]]) || !isUsable(vertices[triple[1]]) ||
                    !isUsable(vertices[triple[2]])) {
                    continue;
                }
                // The parse counted each triangle once; this counts the placed copies. A mesh of
                // 1,000 triangles placed 50 times uses 1,000 of the parse's budget but makes
                // 50,000 here.
                if (std::int64_t(output.size()) >= budget_.limits.triangles) {
                    throw ParseError::archiveLimit("tooManyTriangles");
                }
                output.push_back(Triangle{place(vertices[triple[0]], reader.unitScale, transform),
                                          place(vertices[triple[1]], reader.unitScale, transform),
                                          place(vertices[triple[2]], reader.unitScale, transform)});
            }
        }
        const auto components = reader.components.find(objectID);
        if (components == reader.components.end()) {
            return;
        }
        for (const Component& component : components->second) {
            // A component without a path refers to the part it is written in, which need not be
            // the main one.
            const Reader* target = component.path ? readerOfPart(*component.path) : &reader;
            // A part that cannot be found leaves out this component; its siblings are still
            // placed.
            if (target == nullptr) {
                continue;
            }
            // The component's own transform applies first, then that of the object around it. Its
            // translation takes the unit of the part that wrote it, while the vertices take the
            // target's unit in place: from an inch part, a shift of 1 is 25.4 mm, yet a 10 mm edge
            // in a millimetre part stays 10 mm.
            emit(component.objectID, *target, inMillimetres(component.transform, reader.unitScale).then(transform),
                 depth + 1);
        }
    }

    // Fails with "tooComplex" before anything is placed when placing the object would pass the
    // budgets: components that fan out (thirty copies of thirty copies …) are refused at the cost
    // of one visit per distinct object, not one per placement.
    void checkCost(std::int64_t objectID, const Reader& reader)
    {
        const Cost cost = costOf(objectID, reader, 0);
        // The planned totals carry over from root to root, so many build items that are cheap one
        // by one can still be refused together.
        plannedPlacements_ = saturatedSum(plannedPlacements_, cost.placements);
        plannedWork_ = saturatedSum(plannedWork_, cost.work);
        if (plannedPlacements_ > ModelMeshReader::maximumPlacements ||
            plannedWork_ > ModelMeshReader::maximumFlatteningWork) {
            throw ParseError::archiveLimit("tooComplex");
        }
    }

    std::vector<Triangle> output;

private:
    struct Cost {
        std::int64_t placements = 0;
        std::int64_t work = 0;
    };

    // Past this a cost only needs to be known as too large.
    static constexpr std::int64_t costCeiling = std::int64_t(1) << 40;

    // Capping each result at 2^40 keeps long chains of sums and products well within 64 bits.
    static std::int64_t saturatedSum(std::int64_t a, std::int64_t b) { return std::min(a + b, costCeiling); }
    static std::int64_t saturatedProduct(std::int64_t a, std::int64_t b)
    {
        // Dividing first avoids the overflow it tests for: for 2^30 times 2^20, the ceiling over a
        // is 1024, less than b, so the ceiling is returned without multiplying.
        return a != 0 && b > costCeiling / a ? costCeiling : std::min(a * b, costCeiling);
    }

    // What emit() would count for the object and everything it places, each object visited once.
    Cost costOf(std::int64_t objectID, const Reader& reader, int depth)
    {
        // Ids are unique only within a part, so the part's Reader belongs to the key.
        const auto key = std::pair{&reader, objectID};
        // A known cost returns before the depth test, so an object first met near the top may sit
        // deeper elsewhere; emit tests the depth of every placement itself.
        if (const auto known = costs_.find(key); known != costs_.end()) {
            return known->second;
        }
        // An object among its own components is damage; a deep but finite nesting is a limit.
        if (onPath_.contains(key)) {
            throw ParseError::corruptArchive("componentCycle");
        }
        if (depth >= ModelMeshReader::maximumComponentDepth) {
            throw ParseError::archiveLimit("componentDepth");
        }
        onPath_.insert(key);
        // The object's own placement and step, as emit counts them. A mesh of 100 triangles costs
        // 1 placement and 101 steps; an object with 30 of those costs 31 and 3,031; one with 30 of
        // these costs 931 and 90,931.
        Cost cost{1, 1};
        if (const auto mesh = reader.meshes.find(objectID); mesh != reader.meshes.end()) {
            cost.work = saturatedSum(cost.work, std::int64_t(mesh->second.indices.size()));
        }
        if (const auto components = reader.components.find(objectID); components != reader.components.end()) {
            // Equal children are counted together, so thirty copies of an object take one lookup
            // and one multiplication.
            std::map<std::pair<const Reader*, std::int64_t>, std::int64_t> repeats;
            for (const Component& component : components->second) {
                const Reader* target = component.path ? readerOfPart(*component.path) : &reader;
                if (target != nullptr) {
                    ++repeats[{target, component.objectID}];
                }
            }
            for (const auto& [child, times] : repeats) {
                const Cost childCost = costOf(child.second, *child.first, depth + 1);
                cost.placements = saturatedSum(cost.placements, saturatedProduct(childCost.placements, times));
                cost.work = saturatedSum(cost.work, saturatedProduct(childCost.work, times));
            }
        }
        // Off the path again, so that the same object in another branch counts as a repeat and not
        // as a cycle.
        onPath_.erase(key);
        costs_.emplace(key, cost);
        return cost;
    }

    void count(std::int64_t steps)
    {
        work_ += steps;
        if (work_ > ModelMeshReader::maximumFlatteningWork) {
            throw ParseError::archiveLimit("tooComplex");
        }
        // The remainder is zero only when work_ lands on a multiple of the interval. That holds
        // while callers count one step at a time; larger steps could jump over it and delay a
        // cancellation.
        if (work_ % cancellationInterval == 0 && stop_.stop_requested()) {
            throw Cancelled();
        }
    }

    static glm::vec3 place(const Vertex& vertex, double unitScale, const Transform& transform)
    {
        // The vertex is brought to millimetres before the transform, whose translation is in
        // millimetres already. Rounding to float comes last, after all the arithmetic in double.
        const Vertex placed = transform.apply({vertex[0] * unitScale, vertex[1] * unitScale, vertex[2] * unitScale});
        return {toFloat(placed[0]), toFloat(placed[1]), toFloat(placed[2])};
    }

    // Each part is read once, under every spelling of its name.
    const Reader* readerOfPart(const std::string& path)
    {
        std::string name = normalisedPartName(path);
        if (const auto cached = parts_.find(name); cached != parts_.end()) {
            return cached->second.get();
        }
        // Stays null when the part cannot be found, and that null is cached as well, so the
        // resolver is asked once per name.
        std::unique_ptr<Reader> reader;
        if (resolve_) {
            if (const auto bytes = resolve_(name)) {
                reader = parsePart(*bytes, stop_, budget_);
            }
        }
        return parts_.emplace(std::move(name), std::move(reader)).first->second.get();
    }

    // Held by reference like the budget, so the caller has to keep both alive as long as the
    // Flattener.
    const ModelMeshReader::Resolver& resolve_;
    std::stop_token stop_;
    Budget& budget_;
    std::int64_t work_ = 0;
    std::int64_t placements_ = 0;
    std::int64_t plannedPlacements_ = 0;
    std::int64_t plannedWork_ = 0;
    std::map<std::pair<const Reader*, std::int64_t>, Cost> costs_;
    std::set<std::pair<const Reader*, std::int64_t>> onPath_; // the objects costOf is within
    // Owns the Readers that the keys of costs_ and onPath_ point to. Parts added during the
    // recursion do not move those already there, so a Reader in use stays valid.
    std::map<std::string, std::unique_ptr<Reader>> parts_;
};

} // namespace

std::optional<Transform> Transform::parse(std::string_view text)
{
    Transform transform;
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ') {
            ++at;
        }
        // Only trailing spaces were left, so there is no further word.
        if (start == at) {
            break;
        }
        const auto number = parseDoubleText(text.substr(start, at - start));
        // A word that is no number is skipped and not counted; what matters is that exactly twelve
        // finite numbers remain. A thirteenth number, an infinity or a NaN rejects the whole text.
        if (!number) {
            continue;
        }
        if (count == 12 || !std::isfinite(*number)) {
            return std::nullopt;
        }
        transform.values[count++] = *number;
    }
    if (count != 12) {
        return std::nullopt;
    }
    return transform;
}

std::array<double, 3> Transform::apply(const std::array<double, 3>& p) const
{
    // The point is a row vector times rows of three values, the fourth row being the translation.
    // With 0 1 0, -1 0 0, 0 0 1, 10 0 0, the point (1, 0, 0) turns to (0, 1, 0) and then shifts to
    // (10, 1, 0).
    const auto& m = values;
    return {p[0] * m[0] + p[1] * m[3] + p[2] * m[6] + m[9], p[0] * m[1] + p[1] * m[4] + p[2] * m[7] + m[10],
            p[0] * m[2] + p[1] * m[5] + p[2] * m[8] + m[11]};
}

// Combines two placements into one that applies this first and outer second; swapping them gives
// another result. The translation row passes through outer's first nine values and then gains
// outer's translation: a shift of 5 followed by a scale of 2 and a shift of 1 gives 5 · 2 + 1 =
// 11.
Transform Transform::then(const Transform& outer) const
{
    const auto& c = values;
    const auto& t = outer.values;
    Transform result;
    auto& r = result.values;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += c[std::size_t(row * 3 + k)] * t[std::size_t(k * 3 + column)];
            }
            r[std::size_t(row * 3 + column)] = row == 3 ? sum + t[std::size_t(9 + column)] : sum;
        }
    }
    return result;
}

std::vector<Triangle> ModelMeshReader::triangles(std::span<const std::byte> mainPart, const Resolver& resolve,
                                                 std::stop_token stop)
{
    return triangles(mainPart, resolve, std::move(stop), Limits{});
}

std::vector<Triangle> ModelMeshReader::triangles(std::span<const std::byte> mainPart, const Resolver& resolve,
                                                 std::stop_token stop, const Limits& limits)
{
    Budget budget{limits};
    // stop is copied here and not moved, because the Flattener needs it as well.
    const auto main = parsePart(mainPart, stop, budget);
    Flattener flattener(resolve, stop, budget);
    if (!main->buildItems.empty()) {
        // All items are checked before any is placed, which also reads the parts they reach, so
        // emit finds those in the cache.
        for (const auto& [objectID, transform] : main->buildItems) {
            flattener.checkCost(objectID, *main);
        }
        for (const auto& [objectID, transform] : main->buildItems) {
            flattener.emit(objectID, *main, inMillimetres(transform, main->unitScale), 0);
        }
    } else {
        // Without build items, each object of the main part that has a mesh is placed once where
        // it stands, in the order of the ids. Objects made of components alone are not roots here.
        for (const auto& [objectID, mesh] : main->meshes) {
            flattener.checkCost(objectID, *main);
        }
        for (const auto& [objectID, mesh] : main->meshes) {
            flattener.emit(objectID, *main, Transform::identity(), 0);
        }
    }
    // output is a member, which a plain return would copy.
    return std::move(flattener.output);
}

ModelMeshReader::Payload ModelMeshReader::payload(std::span<const std::byte> archive, std::stop_token stop)
{
    return payload(archive, std::move(stop), Limits{});
}

ModelMeshReader::Payload ModelMeshReader::payload(std::span<const std::byte> archive, std::stop_token stop,
                                                  const Limits& limits)
{
    ZipArchive zip(archive, limits.extractedBytes);
    // Plates come before models: an archive that holds both gives its first plate, along with the
    // number of plates.
    const auto plates = zip.entries(".gcode");
    if (!plates.empty()) {
        return GcodePlate{zip.data(plates.front(), stop), std::int64_t(plates.size())};
    }
    const auto models = zip.entries(".model");
    if (models.empty()) {
        throw ParseError::corruptArchive("noPayload");
    }
    // The main part is known by its usual name in any case; without it, the first model entry
    // takes its place.
    const auto main = std::find_if(models.begin(), models.end(), [](const ZipArchive::Entry& entry) {
        return asciiLowercased(entry.name) == "3d/3dmodel.model";
    });
    const auto mainBytes = zip.data(main != models.end() ? *main : models.front(), stop);
    // Captures the archive, its entries and stop by reference, so it must not outlive this call.
    // Of entries whose names differ only in case, the first one wins.
    const Resolver resolve = [&](std::string_view path) -> std::optional<std::vector<std::byte>> {
        while (!path.empty() && path.front() == '/') {
            path.remove_prefix(1);
        }
        const std::string wanted = asciiLowercased(path);
        for (const ZipArchive::Entry& entry : models) {
            if (asciiLowercased(entry.name) == wanted) {
                return zip.data(entry, stop);
            }
        }
        return std::nullopt;
    };
    auto result = triangles(mainBytes, resolve, stop, limits);
    // An empty result is an error only at this level; triangles itself returns an empty list.
    if (result.empty()) {
        throw ParseError::malformed3MF("noTriangles");
    }
    return result;
}

} // namespace stratavue
