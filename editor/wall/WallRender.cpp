/*
 * Renders a whole wall to an image in stages that share one Frame and one Scene. The frame fixes
 * the pixel grid and the logical size; planks, edge profiles, joints and coarse grids are laid out
 * next, and the material rows are filled from them. Marks are then added stage by stage, and a
 * last pass lights each row into the image. One generator serves planks, pores, tie holes and
 * streaks in turn, so an added, dropped or moved draw changes what is drawn after it.
 */
#include "editor/wall/WallRender.h"

#include "editor/wall/WallLighting.h"

#include <atomic>
#include <system_error>

namespace kv::wall
{
// Pixel centres sit at half steps: at scale 2 the first columns lie at x = 0.25 and 0.75. Pixel
// and logical sizes are both kept at 1 or more, so later stages never meet an empty wall.
Frame makeFrame(const Layout& layout, float scale)
{
    Frame frame;
    frame.style = &styleAt(layout.style);
    // An unusable scale would put every pixel centre at infinity (or NaN);
    // such a wall is one pixel, taken as at scale 1.
    const bool usable = std::isfinite(scale) && scale > 0.0f;
    frame.scale = usable ? scale : 1.0f;
    frame.inv = 1.0f / frame.scale;
    if (usable)
    {
        frame.W = std::max(1, static_cast<int>(std::nearbyint(scale * static_cast<float>(layout.width))));
        frame.H = std::max(1, static_cast<int>(std::nearbyint(scale * static_cast<float>(layout.height))));
    }
    frame.width = static_cast<float>(std::max(layout.width, 1));
    frame.height = static_cast<float>(std::max(layout.height, 1));
    frame.lipY = layout.recesses.empty() ? 0.0f : layout.recesses.front().getBottom();
    frame.columnX.resize(static_cast<size_t>(frame.W));
    for (int j = 0; j < frame.W; ++j)
        frame.columnX[static_cast<size_t>(j)] = (static_cast<float>(j) + 0.5f) * frame.inv;
    return frame;
}

// Draws once for the start, four times per plank and three times per board, in this order. Planks
// touch, and so do boards, since each starts where the last ended. The first board may end left of
// the wall: a start near -600 with the shortest length ends near -240.
std::vector<Plank> buildPlanks(Generator& random, float width, float height)
{
    // Planks 54 to 86 units high from just above the wall to past its bottom;
    // boards 360 to 1080 long, the first up to 600 left of the wall.
    std::vector<Plank> planks;
    float y0 = -30.0f * random.uniform();
    while (y0 < height + 4.0f)
    {
        Plank plank;
        plank.y0 = y0;
        plank.y1 = y0 + 54.0f + 32.0f * random.uniform();
        plank.tone = (random.uniform() - 0.5f) * 0.14f;
        plank.tilt = (random.uniform() - 0.5f) * 2.0f;
        float x = -600.0f * random.uniform();
        while (x < width + 4.0f)
        {
            Board board;
            board.x0 = x;
            board.x1 = x + 360.0f + 720.0f * random.uniform();
            board.tone = (random.uniform() - 0.5f) * 0.08f;
            board.seed = random.seed();
            plank.boards.push_back(board);
            x = board.x1;
        }
        y0 = plank.y1;
        planks.push_back(std::move(plank));
    }
    return planks;
}

// Needs the planks. There is one profile per edge, so n planks take n + 1 rows: row r is the upper
// edge of plank r and row r + 1 its lower one. The wave stays within 0.75 units of the straight
// edge.
void buildEdgeProfiles(const Frame& frame, Scene& scene)
{
    const size_t rows = scene.planks.size() + 1;
    const auto W = static_cast<size_t>(frame.W);
    scene.edgeWave.resize(rows * W);
    scene.edgeFin.resize(rows * W);
    for (size_t r = 0; r < rows; ++r)
    {
        const auto fr = static_cast<float>(r);
        RowNoise wave(3.17f * fr, 11);
        RowFbm<2> fin(1.7f * fr, 12);
        for (size_t j = 0; j < W; ++j)
        {
            const float x = frame.columnX[j];
            scene.edgeWave[r * W + j] = (wave.at(0.045f * x) - 0.5f) * 1.5f;
            scene.edgeFin[r * W + j] = fin.at(0.02f * x) + 0.45f;
        }
    }
}

std::vector<Joint> buildJoints(const Layout& layout, const Frame& frame)
{
    // Horizontal joints along the horizontal grooves below the lip; vertical
    // ones along the other grooves, each running between the horizontal
    // joints around its middle; and the lowest band split in the middle.
    std::vector<float> ys { frame.lipY };
    for (const auto& g : layout.grooves)
        if (std::abs(g.x2 - g.x1) > std::abs(g.y2 - g.y1))
            ys.push_back(g.y1);
    std::sort(ys.begin(), ys.end());

    std::vector<Joint> joints;
    // Entry 0 is skipped: when the horizontal grooves all lie below the lip, it is the lip itself,
    // which gets no joint. The extra 50 units put the joint's ends outside the wall.
    for (size_t k = 1; k < ys.size(); ++k)
        joints.push_back({ false, ys[k], -50.0f, frame.width + 50.0f });

    const float bottom = frame.height + 50.0f;
    ys.push_back(bottom);
    for (const auto& g : layout.grooves)
    {
        if (std::abs(g.x2 - g.x1) > std::abs(g.y2 - g.y1))
            continue;
        const float mid = (g.y1 + g.y2) / 2.0f;
        float from = frame.lipY, to = bottom;
        // Narrows the range to the closest heights around the middle. With the lip at 100 and
        // horizontal grooves at 300 and 500, a groove centred on 400 gets a joint from 300 to 500.
        for (float v : ys)
        {
            if (v > mid)
                to = std::min(to, v);
            else
                from = std::max(from, v);
        }
        joints.push_back({ true, g.x1, from, to });
    }
    // The bottom was added last, so the entry before it is the lowest horizontal joint, or the lip
    // if there are no horizontal grooves.
    joints.push_back({ true, frame.width / 2.0f, ys[ys.size() - 2], bottom });
    return joints;
}

namespace
{
template <typename NodeRow>
Grid makeGrid(float width, float height, NodeRow nodeRow)
{
    Grid grid;
    // The extra nodes keep the whole wall inside the range GridRow reads, which stops just short
    // of node columns - 2. A width of 803 gives 203 columns, and 803 / 4 = 200.75 stays under the
    // limit of 200.999.
    grid.columns = static_cast<int>(0.25f * width) + 3;
    grid.rows = static_cast<int>(0.25f * height) + 3;
    grid.nodes.resize(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
    for (int r = 0; r < grid.rows; ++r)
        nodeRow(Grid::cell * static_cast<float>(r),
                grid.nodes.data() + static_cast<size_t>(r) * static_cast<size_t>(grid.columns), grid.columns);
    return grid;
}
} // namespace

Grid mottleGrid(float width, float height)
{
    return makeGrid(width, height, [](float Y, float* nodes, int columns) {
        RowFbm<4> mottle(0.0032f * Y, 101);
        for (int c = 0; c < columns; ++c)
            nodes[c] = mottle.at(0.0032f * (Grid::cell * static_cast<float>(c)));
    });
}

Grid stainGrid(float width, float height)
{
    return makeGrid(width, height, [](float Y, float* nodes, int columns) {
        // y is scaled less than x (0.006 against 0.009), so stains tend to be half as tall again
        // as they are wide.
        RowFbm<3> stain(0.006f * Y, 202);
        for (int c = 0; c < columns; ++c)
            nodes[c] = stain.at(0.009f * (Grid::cell * static_cast<float>(c)) + 40.0f);
    });
}

namespace
{
// Runs body(i) for every row 0 .. rows - 1 on the calling thread and up to
// seven workers, which take rows in blocks of 8 from a shared counter, so
// every row runs once whichever thread takes it. A worker that cannot be
// started is done without: the threads there are take its rows.
template <typename Body>
void forRows(int rows, const RenderOptions& options, const Body& body)
{
    constexpr int block = 8;
    const unsigned reported = options.hardwareThreads < 2 ? 1u : options.hardwareThreads;
    const int threads = static_cast<int>(std::min(reported, 8u));

    std::atomic<int> counter { 0 };
    // With 20 rows the blocks start at 0, 8 and 16, the last cut off at 20; later claims get 24 or
    // more and end. The lambda refers to locals, so every worker must be joined before this
    // function returns.
    const auto claim = [&] {
        for (int k = counter.fetch_add(block); k < rows; k = counter.fetch_add(block))
            for (int i = k, end = std::min(k + block, rows); i < end; ++i)
                body(i);
    };

    std::vector<std::thread> started;
    // With the room reserved, push_back need not allocate while workers run; an exception there
    // would destroy joinable threads, which ends the program.
    started.reserve(static_cast<size_t>(threads - 1));
    for (int n = 1; n < threads; ++n)
    {
        try
        {
            started.push_back(options.startThread ? options.startThread(claim) : std::thread(claim));
        }
        catch (const std::system_error&)
        {
            break;
        }
    }
    claim();
    for (auto& thread : started)
        if (thread.joinable())
            thread.join();
}
} // namespace

juce::Image render(const Layout& layout, float scale)
{
    return render(layout, scale, RenderOptions {});
}

juce::Image render(const Layout& layout, float scale, const RenderOptions& options)
{
    const Frame frame = makeFrame(layout, scale);
    const WallStyle& style = *frame.style;
    Generator random;
    Scene scene;

    if (style.surface == 0)
        scene.planks = buildPlanks(random, frame.width, frame.height);
    buildEdgeProfiles(frame, scene);
    if (style.surface == 2)
        scene.joints = buildJoints(layout, frame);
    scene.mottle = mottleGrid(frame.width, frame.height);
    scene.stain = stainGrid(frame.width, frame.height);

    const size_t pixels = static_cast<size_t>(frame.W) * static_cast<size_t>(frame.H);
    scene.heights.allocate(pixels);
    scene.albedo.allocate(pixels);
    scene.rust.allocate(pixels);

    forRows(frame.H, options, [&](int i) { materialRow(frame, scene, i); });

    // Precast panels take their joints from the grooves, and coarse concrete
    // is too rough to show them.
    if (style.surface != 2 && style.surface != 4)
        carveGrooves(frame, layout, scene);
    carveRecesses(frame, layout, scene);
    makePores(frame, random, scene);
    if (style.tieHole > 0.0f)
        makeTieHoles(frame, layout, random, scene);
    addRecessStreaks(frame, layout, random, scene);
    paintStreaks(frame, scene);

    // Created without clearing, so the pixels mean nothing until the lighting pass has written
    // them. The inner block ends the BitmapData before the image is returned.
    juce::Image image(juce::Image::ARGB, frame.W, frame.H, false, juce::NativeImageType());
    {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        const Lighting lighting(frame, layout);
        forRows(frame.H, options, [&](int i) { lighting.row(scene, data.getLinePointer(i), data.pixelStride, i); });
    }

    // Taken after the last stage, so draws and finalState cover all random stages; a null pointer
    // means no statistics are wanted.
    if (options.stats != nullptr)
    {
        auto& stats = *options.stats;
        stats.planks = static_cast<int>(scene.planks.size());
        stats.boards = 0;
        for (const auto& plank : scene.planks)
            stats.boards += static_cast<int>(plank.boards.size());
        stats.pores = scene.poreCount;
        stats.holeCandidates = scene.holeCandidates;
        stats.holes = scene.holes;
        stats.streaks = scene.streaks;
        stats.draws = random.draws;
        stats.finalState = random.state;
    }
    return image;
}
} // namespace kv::wall
