#pragma once
// The flow chart of one workflow request, without views: the server sends
// the chart as JSON (lanes, steps and the lines between them, each with its
// coordinates) and the client draws it. This model reads that reply once
// into what the drawing needs: each lane's dashed outline and caption
// frame, each step's shape, colour, caption frame and the rectangle a tap
// selects it by, each line's polyline (rounded corners) and arrow barb; and
// it keeps the selection a touch leaves. Chart draws it and forwards
// touches; tests drive it with tables.
//
// Units are points in drawing coordinates (origin top left, y downwards).
// Numbers come as JSON numbers or as numeric text; an entry that is not an
// object, and a member of the wrong kind, are skipped.
//
// Bounds. A chart may hold tens of thousands of steps (a long-running
// request's history): reading one is linear in its lanes, steps and line
// points, and is done off the main thread (fromReply(), which
// WorkflowServer runs on the pool); each kind keeps a ChartIndex, so what a redraw or a
// tap costs follows what is on the screen, not the size of the chart.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "workflow/chart/ChartIndex.h"

namespace nimbra::workflow {

namespace chart {
// Lane lines and captions.
inline const platform::Color kLaneColor = platform::Color::rgb255(153, 153, 153);
// Steps by state: 0 waits, 1 is under way, any other value is done.
inline const platform::Color kWaitingColor = platform::Color::rgb255(43, 180, 234);
inline const platform::Color kActiveColor = platform::Color::rgb255(238, 168, 8);
inline const platform::Color kDoneColor = platform::Color::rgb255(82, 153, 59);
inline const platform::Color kNodeCaptionColor = platform::Color::rgb255(102, 102, 102);
inline const platform::Color kPassedColor = platform::Color::rgb255(236, 14, 11);
inline const platform::Color kNotPassedColor = platform::Color::rgb255(185, 190, 193);
// Radius of rounded boxes and line corners.
constexpr double kCornerRadius = 6;
// The zoom the scroll view allows while pinching, and where a zoom that
// ended outside the comfortable range settles.
constexpr double kMinimumZoom = 0.1;
constexpr double kMaximumZoom = 3.0;
constexpr double kLowestRestingZoom = 0.5;
constexpr double kHighestRestingZoom = 3.5;
// The zoom a freshly loaded chart is shown at.
constexpr double kInitialZoom = 0.6;

// The leading number of a text ("12.5px" → 12.5); 0 when there is none.
double leadingNumber(const std::string& text);
// A member read as a number: JSON numbers, or the leading number of a text
// ("12.5px" → 12.5); anything else is 0.
double number(const platform::Value& object, const char* key);
// The same, truncated to a whole number.
int integer(const platform::Value& object, const char* key);
// A truth value: true, a non-zero number, or a text that starts with
// "t"/"y" (any case) or with a non-zero number.
bool truth(const platform::Value& object, const char* key);
// A text member; a number is written out; any other kind is "".
std::string text(const platform::Value& object, const char* key);

// The zoom a finished pinch settles on.
double restingZoom(double scale);

// The point a corner at `corner` turns toward on the segment to `next`:
// 10 points along it, or its middle when it is 10 points or shorter.
// nullopt when that segment is neither vertical nor horizontal.
std::optional<platform::Point> cornerTarget(platform::Point next, platform::Point corner);
}  // namespace chart

struct ChartLane {
  size_t index = 0;  // in the reply's "groups"
  std::string text;
  int direction = 0;  // 1 band on the left, 2 band on top, else a box
  platform::Rect rect;
  platform::Path outline;  // stroked at width 1 with its dash
  platform::Rect captionFrame;
  // Direction 1 runs its caption down the narrow band, wrapped by
  // character; the others keep one line.
  bool captionWraps = false;
};

struct ChartNode {
  size_t index = 0;  // in the reply's "nodes"
  platform::Value object;
  std::string id;
  std::string name;
  int nodeType = 0;  // 0 ellipse + triangle, 1 diamond, 2 rounded box, 3 ellipse + square
  int state = 0;     // "operatortType"
  platform::Rect rect;
  platform::Color color;
  std::vector<platform::Path> outline;  // stroked at width 2
  std::optional<platform::Path> symbol;  // filled (types 0 and 3)
  platform::Rect captionFrame;
  platform::Rect hitRect;
};

struct ChartLine {
  bool passed = false;
  platform::Color color;
  std::vector<platform::Point> points;
  // Stroked at width 2; empty when there is no point.
  platform::Path polyline;
  // The barb at the last point, from the one before; none below two points.
  std::optional<platform::Path> arrow;
};

class ChartModel {
 public:
  // The whole chart of a reply: its drawing size ("maxWidth",
  // "maxHeight") and its "groups", "nodes" and "lines". Any thread.
  static ChartModel fromReply(const platform::Value& reply);

  // Each list replaces the one before.
  void setGroups(const platform::Value& groups);
  void setNodes(const platform::Value& nodes);
  void setLines(const platform::Value& lines);

  const std::vector<ChartLane>& lanes() const { return lanes_; }
  // Only the steps that are drawn (node types 0-3), in reply order.
  const std::vector<ChartNode>& nodes() const { return nodes_; }
  const std::vector<ChartLine>& lines() const { return lines_; }
  // The drawing's size as the reply gave it.
  platform::Size contentSize() const { return contentSize_; }

  // The positions in lanes(), nodes() and lines() of what is drawn within
  // `rect` (shape, caption, barb), in list order.
  std::vector<size_t> lanesIn(const platform::Rect& rect) const { return laneIndex_.query(rect); }
  std::vector<size_t> nodesIn(const platform::Rect& rect) const { return nodeIndex_.query(rect); }
  std::vector<size_t> linesIn(const platform::Rect& rect) const { return lineIndex_.query(rect); }

  // The first step (in reply order) whose hit rectangle holds `point`.
  const ChartNode* nodeAt(platform::Point point) const;

  // A touch ended at `point`: the step there becomes the selection (and is
  // answered, to be announced once), or the selection is cleared.
  const ChartNode* touchEnded(platform::Point point);
  // 1 nothing selected, 2 a step selected.
  int currentState() const { return currentState_; }
  const std::string& currentNode() const { return currentNode_; }

  // Builders, public for the tests' tables.
  static ChartLane lane(size_t index, const platform::Value& group);
  static std::optional<ChartNode> node(size_t index, const platform::Value& object);
  static ChartLine line(const platform::Value& object);
  // The points of a "points" text: pairs of numbers separated by ",", an
  // unpaired last part ignored, nothing for fewer than two parts.
  static std::vector<platform::Point> pointsOf(const std::string& text);
  // The polyline through `points`, straight through runs and rounded at
  // corners.
  static platform::Path polyline(const std::vector<platform::Point>& points);
  // The open barb whose tip is `end`, pointing away from `start`.
  static platform::Path arrow(platform::Point start, platform::Point end);
  // A box with rounded corners, as lanes and type-2 steps are drawn.
  static platform::Path roundedBox(const platform::Rect& rect);

 private:
  std::vector<ChartLane> lanes_;
  std::vector<ChartNode> nodes_;
  std::vector<ChartLine> lines_;
  platform::Size contentSize_;
  ChartIndex laneIndex_, nodeIndex_, lineIndex_;
  int currentState_ = 1;
  std::string currentNode_;
};

// The people of a step, as its popup lists them.
namespace people {
// Names separated by single spaces; a trailing space is dropped first. Two
// spaces give an empty name between them, a leading space an empty first
// name; an empty text gives none.
std::vector<std::string> splitNames(const std::string& text);
// The height of a grid of `count` names three to a line: 30 for none, then
// 40 + 30 per further line.
double gridHeight(size_t count);
// Where name `i` of a grid lies in its row: at x 45 in a plain row, at x 0
// in a row's own scroll view (which starts at 45).
platform::Rect nameFrame(size_t i, bool inScrollView);

struct Row {
  std::vector<std::string> names;
  std::string icon;
  double height = 0;
  // The row shares the table's height and scrolls its names by itself.
  bool scrolls = false;
};
// The rows of a step's popup: a step under way ("operatortType" 1) shows
// who has not acted, who viewed and who acted, in rows sharing
// `tableHeight`; a waiting step (0, or none) who must act; any other who
// has not acted.
std::vector<Row> rows(const platform::Value& node, double tableHeight);
}  // namespace people

}  // namespace nimbra::workflow
