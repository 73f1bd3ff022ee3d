// Speed of the NRBF writer and reader on a save-sized graph: a list of
// 10,000 records, each with a pose, an int list and an enum-keyed dictionary.
#include <benchmark/benchmark.h>

#include "engine/nrbf/Nrbf.hpp"

namespace {
namespace nrbf = engine::nrbf;

// Keeps a graph together with the handle of its root, since Write needs both; root stays kNoObject
// until MakeWorld has built the outer list.
struct World {
    nrbf::Graph graph;
    nrbf::Handle root = nrbf::kNoObject;
};

// With `emptyEvery` > 0 every such record has an empty inventory (the shared
// empty array) and a dictionary that never held anything (shared comparer,
// a class record of its own shape), as most item records of a save have.
World MakeWorld(int count, int emptyEvery = 0) {
    const std::string lib = "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    const nrbf::Type f32 = nrbf::Type::Primitive(nrbf::PrimitiveType::Single);
    const nrbf::Type i32 = nrbf::Type::Primitive(nrbf::PrimitiveType::Int32);
    const nrbf::Type pose = nrbf::Type::Class("QVTPC.ObjSerializeblePosition", lib);
    const nrbf::Type kind = nrbf::Type::Class("QVTPC.CollectebleObjects+Types", lib, true);
    // The declarations are static, so they are built on the first call and reused by later ones,
    // and they outlive the function, which matters because container keeps a pointer to base.
    static const nrbf::ClassDecl poseDecl{"QVTPC.ObjSerializeblePosition",
                                          lib,
                                          nullptr,
                                          {{"_posX", nrbf::Access::Public, f32},
                                           {"_posY", nrbf::Access::Public, f32},
                                           {"_posZ", nrbf::Access::Public, f32},
                                           {"_rotX", nrbf::Access::Public, f32},
                                           {"_rotY", nrbf::Access::Public, f32},
                                           {"_rotZ", nrbf::Access::Public, f32}}};
    static const nrbf::ClassDecl base{"QVTPC.BaseTPCGameObject",
                                      lib,
                                      nullptr,
                                      {{"_uniqID", nrbf::Access::Private, i32},
                                       {"_prefubID", nrbf::Access::Protected, i32},
                                       {"_serializeblePosition", nrbf::Access::Protected, pose}}};
    // The parent is base, so an instance takes the three base fields first and then these two; the
    // values gathered for each record below follow that order.
    static const nrbf::ClassDecl container{
        "QVTPC.ContainerObject",
        lib,
        &base,
        {{"_inventory", nrbf::Access::Private, nrbf::ListOf(i32)},
         {"_collectebleInventar", nrbf::Access::Private, nrbf::DictionaryOf(kind, i32)}}};
    World w;
    // The builder works on w.graph, so the handles it hands out mean something only together with
    // that graph, which is why both are returned in one World.
    nrbf::Builder b(w.graph);
    std::vector<nrbf::Value> records;
    for (int i = 0; i < count; ++i) {
        // The index goes into x and, negated, into z, so poses differ from record to record:
        // record 7 stands at (7, 1, -7).
        float p = static_cast<float>(i);
        std::vector<nrbf::Value> pv = {nrbf::Value::Single(p),  nrbf::Value::Single(1),
                                       nrbf::Value::Single(-p), nrbf::Value::Single(0),
                                       nrbf::Value::Single(90), nrbf::Value::Single(0)};
        nrbf::Handle ph = b.Instance(poseDecl, pv);
        std::vector<nrbf::Value> inv = {nrbf::Value::Int32(i + 1), nrbf::Value::Int32(i + 2),
                                        nrbf::Value::Int32(i + 3)};
        // The test for emptyEvery > 0 comes first and keeps the remainder from dividing by zero.
        // With count 10000 and emptyEvery 3, records 0, 3, 6 up to 9999 are empty, which is 3334
        // of them.
        bool empty = emptyEvery > 0 && i % emptyEvery == 0;
        nrbf::Handle list = empty ? b.List(i32, {}, 0, 0) : b.List(i32, inv, 4, 3);
        std::vector<std::pair<nrbf::Value, nrbf::Value>> entries = {{b.Enum(kind, 1), nrbf::Value::Int32(5)},
                                                                    {b.Enum(kind, 2), nrbf::Value::Int32(7)}};
        nrbf::Handle dict =
            empty ? b.Dictionary(kind, i32, {}, 0, 0) : b.Dictionary(kind, i32, entries, 2, 3);
        // Values are matched to fields by position: three for the base class, then the list and
        // the dictionary. The second one cycles through 50 numbers, 1000 to 1049, so it repeats
        // across records.
        std::vector<nrbf::Value> fields = {nrbf::Value::Int32(i), nrbf::Value::Int32(1000 + i % 50),
                                           nrbf::Value::Ref(ph), nrbf::Value::Ref(list),
                                           nrbf::Value::Ref(dict)};
        records.push_back(nrbf::Value::Ref(b.Instance(container, fields)));
    }
    // The model gets one Add per record before it is passed on, so it has seen as many additions
    // as the list has elements. Change both counts together.
    nrbf::ListModel m;
    for (int i = 0; i < count; ++i) m.Add();
    // The element type is the base class although each element is a container instance, so the
    // list is declared with a type other than that of its items.
    w.root = b.List(nrbf::Type::Class("QVTPC.BaseTPCGameObject", lib), records, m);
    return w;
}

// The graph is built before the loop and stays out of the timing. The buffer also lives outside
// it: clear() keeps the capacity, so after the first pass the loop measures writing rather than
// buffer growth.
void BM_NrbfWrite10k(benchmark::State& state) {
    World w = MakeWorld(10000);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        nrbf::Write(w.graph, w.root, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Each pass writes the same graph, so the size left by the last pass times the number of
    // passes gives the total bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["file_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NrbfWrite10k)->Unit(benchmark::kMillisecond);

// Same measurement with every third record empty, to be compared with the plain run through time
// and file_bytes.
void BM_NrbfWrite10kSharing(benchmark::State& state) {
    World w = MakeWorld(10000, 3);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        nrbf::Write(w.graph, w.root, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
    state.counters["file_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_NrbfWrite10kSharing)->Unit(benchmark::kMillisecond);

// Writes the input once, outside the timing. The graph read in each pass is destroyed at the end
// of that pass, so the figure covers freeing the objects as well as parsing them.
void BM_NrbfRead10k(benchmark::State& state) {
    World w = MakeWorld(10000);
    std::vector<uint8_t> bytes = nrbf::Write(w.graph, w.root);
    for (auto _ : state) {
        nrbf::Graph g = nrbf::Read(bytes);
        benchmark::DoNotOptimize(g.objects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NrbfRead10k)->Unit(benchmark::kMillisecond);

}  // namespace
