// Reference-formatter probe for the NRBF tests. Compiled with mcs into an
// assembly named Assembly-CSharp, it writes sample object graphs with the
// runtime's BinaryFormatter ("write DIR") and reads a stream and writes it
// again ("reserialize IN OUT"), so tests can compare bytes both ways.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization.Formatters;
using System.Runtime.Serialization.Formatters.Binary;

namespace QVTPC {
  public enum Kind { None, Wood, Stone, Gold }

  [Serializable] public class Pose { public float _posX, _posY, _posZ; }

  [Serializable] public class Root {
    private int _uniqID;
    protected int _prefubID;
    protected Pose _serializeblePosition;
    public int Pub;
    public Root() {}
    public Root(int id, int prefub, Pose pose) { _uniqID = id; _prefubID = prefub; _serializeblePosition = pose; Pub = id * 10; }
  }

  [Serializable] public class Middle : Root {
    protected int _midProt;
    private int _midPriv;
    public Middle() {}
    public Middle(int id) : base(id, 7, null) { _midProt = id + 1; _midPriv = id + 2; }
  }

  [Serializable] public class Leaf : Middle {
    private string _name;
    public List<int> _inv = new List<int>();
    public Dictionary<Kind, int> _stock = new Dictionary<Kind, int>();
    public Kind _kind = Kind.Stone;
    public Leaf() {}
    public Leaf(int id, string name) : base(id) { _name = name; }
  }

  [Serializable] public class Note { public int target; public string message; }

  [Serializable] public class Holder {
    public List<Note> notes = new List<Note>();
    public List<string> words = new List<string>();
    public Kind[] kinds;
    public int[] ints;
    public long big = -1234567890123L;
    public double d = 3.25;
    public bool flag = true;
    public object boxed;
  }

  [Serializable] public class Prims {
    public bool b = true; public byte u8 = 200; public sbyte i8 = -5; public char c = '\u00e9'; public char c3 = '\u20ac';
    public decimal m = -12.345m; public double dbl = -0.5; public short i16 = -300; public int i32 = -70000;
    public long i64 = long.MinValue; public float f = 1.1f; public TimeSpan ts = TimeSpan.FromMilliseconds(1500);
    public DateTime dt = new DateTime(2021, 3, 4, 5, 6, 7, DateTimeKind.Utc); public ushort u16 = 65000;
    public uint u32 = 4000000000; public ulong u64 = ulong.MaxValue;
  }

  // Two references to one object with something in between: whether the
  // formatter's last-object cache survives that decides the id of `c`.
  [Serializable] public class Between { public object a; public object mid; public object b; public object c; }
  [Serializable] public class InlineBetween { public object a; public Kind mid; public object b; public object c; }
  [Serializable] public class TextBetween { public object a; public string mid; public object b; public object c; }
  [Serializable] public class First { public object a; public object b; }

  // A node of the randomised sharing graph.
  [Serializable] public class Bag {
    public List<int> ints;
    public List<string> words;
    public Dictionary<Kind, int> stock;
    public Dictionary<int, string> names;
    public string label;
    public object any;
    public Kind kind;
    public Bag next;
    public Pose pose;
    public Kind[] kinds;
  }
}

class Probe {
  static void Save(string dir, string name, object graph, bool typesWhenNeeded = false) {
    var f = new BinaryFormatter();
    if (typesWhenNeeded) f.TypeFormat = FormatterTypeStyle.TypesWhenNeeded;
    using (var s = File.Create(Path.Combine(dir, name + ".bin"))) f.Serialize(s, graph);
  }

  static List<QVTPC.Root> World() {
    var shared = new QVTPC.Pose { _posX = 1.5f, _posY = -2f, _posZ = 1e-3f };
    var world = new List<QVTPC.Root>();
    world.Add(new QVTPC.Root(0, 1000, shared));
    var a = new QVTPC.Leaf(1, "Åsa \u00e5\u00e4\u00f6 \u4e16\u754c");
    for (int i = 0; i < 5; i++) a._inv.Add(100 + i);
    a._stock[QVTPC.Kind.Gold] = 3; a._stock[QVTPC.Kind.Wood] = 9; a._stock[QVTPC.Kind.Stone] = 1;
    a._stock.Remove(QVTPC.Kind.Gold); a._stock[QVTPC.Kind.None] = 4;
    world.Add(a);
    world.Add(null);
    world.Add(null);
    var b = new QVTPC.Leaf(2, new string('x', 200));
    b._stock[QVTPC.Kind.Wood] = 1; b._stock.Remove(QVTPC.Kind.Wood);  // emptied: keeps its buckets
    b._kind = QVTPC.Kind.Gold;
    world.Add(b);
    world.Add(new QVTPC.Leaf(3, null));                 // never-filled dictionary, empty list
    world.Add(new QVTPC.Root(4, 2001, shared));         // shared pose by reference
    world.Add(new QVTPC.Middle(5));
    return world;
  }

  static QVTPC.Holder Holder() {
    var h = new QVTPC.Holder();
    var text = "journal: \u00fcber alles";
    h.notes.Add(new QVTPC.Note { target = 3, message = text });
    h.notes.Add(new QVTPC.Note { target = 4, message = text });  // same string object
    h.notes.Add(null);
    h.words = new List<string>(new[] { "a", "b", null });
    h.kinds = new[] { QVTPC.Kind.Wood, QVTPC.Kind.Gold };
    h.ints = new[] { 1, -1, int.MaxValue };
    h.boxed = QVTPC.Kind.Stone;
    return h;
  }

  // The same seed gives the same graph on every run (System.Random is
  // deterministic for a seed).
  static List<QVTPC.Bag> Mixed(int count, int seed) {
    var r = new Random(seed);
    var strings = new List<string>();
    for (int i = 0; i < 40; i++) strings.Add(new string((char)('a' + i % 26), 1 + i % 3));  // equal texts, distinct objects
    var poses = new List<QVTPC.Pose>();
    for (int i = 0; i < 8; i++) poses.Add(new QVTPC.Pose { _posX = i, _posY = -i, _posZ = 0.5f * i });
    var boxes = new List<object> { QVTPC.Kind.Gold, QVTPC.Kind.Wood, 7, 2.5 };
    var bags = new List<QVTPC.Bag>();
    for (int i = 0; i < count; i++) bags.Add(new QVTPC.Bag());
    Func<string> text = () => r.Next(5) == 0 ? null : strings[r.Next(strings.Count)];
    foreach (var b in bags) {
      switch (r.Next(4)) {
        case 0: break;
        case 1: b.ints = new List<int>(); break;                   // shares the empty array
        case 2: b.ints = new List<int>(); for (int k = r.Next(1, 7); k > 0; k--) b.ints.Add(r.Next(100)); break;
        default: b.ints = bags[r.Next(bags.Count)].ints; break;    // a list shared by two bags
      }
      switch (r.Next(3)) {
        case 0: break;
        case 1: b.words = new List<string>(); break;
        default: b.words = new List<string>(); for (int k = r.Next(1, 5); k > 0; k--) b.words.Add(text()); break;
      }
      switch (r.Next(5)) {
        case 0: break;
        case 1: b.stock = new Dictionary<QVTPC.Kind, int>(); break;  // never filled
        case 2:
          b.stock = new Dictionary<QVTPC.Kind, int>();
          b.stock[QVTPC.Kind.Wood] = 1; b.stock.Remove(QVTPC.Kind.Wood);  // emptied
          break;
        default:
          b.stock = new Dictionary<QVTPC.Kind, int>();
          for (int k = r.Next(1, 4); k > 0; k--) b.stock[(QVTPC.Kind)r.Next(4)] = r.Next(50);
          break;
      }
      switch (r.Next(3)) {
        case 0: break;
        case 1: b.names = new Dictionary<int, string>(); break;
        default:
          b.names = new Dictionary<int, string>();
          for (int k = r.Next(1, 5); k > 0; k--) b.names[r.Next(20)] = text();
          break;
      }
      b.label = text();
      switch (r.Next(6)) {
        case 0: b.any = null; break;
        case 1: b.any = boxes[r.Next(boxes.Count)]; break;      // a shared box
        case 2: b.any = (QVTPC.Kind)r.Next(4); break;            // a box of its own
        case 3: b.any = text(); break;
        case 4: b.any = bags[r.Next(bags.Count)]; break;
        default: b.any = poses[r.Next(poses.Count)]; break;
      }
      b.kind = (QVTPC.Kind)r.Next(4);
      b.next = r.Next(3) == 0 ? null : bags[r.Next(bags.Count)];  // back, forward, itself
      b.pose = r.Next(3) == 0 ? new QVTPC.Pose { _posX = r.Next(9) } : poses[r.Next(poses.Count)];
      if (r.Next(4) == 0) b.kinds = new[] { (QVTPC.Kind)r.Next(4), QVTPC.Kind.Stone };
    }
    return bags;
  }

  static void Write(string dir) {
    Directory.CreateDirectory(dir);
    Save(dir, "ints_list", new List<int> { 1, 2, 3, 4, 5 });
    Save(dir, "world", World());
    Save(dir, "array_root", World().ToArray());
    Save(dir, "holder", Holder());
    Save(dir, "prims", new QVTPC.Prims());
    var objs = new object[300];
    objs[0] = 42; objs[1] = "s"; objs[2] = objs[1]; objs[3] = QVTPC.Kind.Wood; objs[299] = 2.5f;
    Save(dir, "object_array", objs);
    Save(dir, "string_array", new[] { "one", null, null, "two", "one" });
    Save(dir, "jagged", new int[][] { new[] { 1 }, null, new[] { 2, 3 } });
    Save(dir, "rect", new string[,] { { "a", "b", "c" }, { null, "a", "e" } });
    Save(dir, "offset", Array.CreateInstance(typeof(long), new[] { 3 }, new[] { 5 }));
    var byId = new Dictionary<int, string>();
    for (int i = 0; i < 10; i++) byId[i * 7] = "v" + i;
    byId.Remove(14); byId.Remove(0); byId[99] = "n"; byId[0] = "z";
    Save(dir, "int_dict", byId);
    Save(dir, "types_when_needed", Holder(), true);
    Save(dir, "string_root", "just a string");

    var x = new List<int>();
    var y = new List<int>();
    Save(dir, "cache_consecutive", new QVTPC.Between { a = x, mid = x, b = x, c = y });
    Save(dir, "cache_null", new QVTPC.Between { a = x, mid = null, b = x, c = y });
    Save(dir, "cache_primitive", new QVTPC.Between { a = x, mid = 42, b = x, c = y });
    Save(dir, "cache_boxed", new QVTPC.Between { a = x, mid = QVTPC.Kind.Gold, b = x, c = y });
    Save(dir, "cache_inline", new QVTPC.InlineBetween { a = x, mid = QVTPC.Kind.Gold, b = x, c = y });
    Save(dir, "cache_string", new QVTPC.TextBetween { a = x, mid = "between", b = x, c = y });
    Save(dir, "cache_known_string", new QVTPC.Between { a = "s", mid = x, b = "s", c = y });
    // The game library is first needed for `First`, just after the tuple's x.
    Save(dir, "cache_library", new object[] { Tuple.Create<object>(x), new QVTPC.First { a = x, b = y } });
    Save(dir, "rect_shared", new string[,] { { "a", "a", "b" }, { "b", null, "a" }, { "c", "a", "a" } });
    Save(dir, "mixed", Mixed(3000, 20240611));
  }

  static void Reserialize(string input, string output) {
    var f = new BinaryFormatter();
    object graph;
    using (var s = File.OpenRead(input)) graph = f.Deserialize(s);
    using (var s = File.Create(output)) f.Serialize(s, graph);
  }

  static int Main(string[] args) {
    if (args.Length == 2 && args[0] == "write") { Write(args[1]); return 0; }
    if (args.Length == 3 && args[0] == "reserialize") { Reserialize(args[1], args[2]); return 0; }
    Console.Error.WriteLine("usage: probe write DIR | probe reserialize IN OUT");
    return 2;
  }
}
