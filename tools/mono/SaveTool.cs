// Reference side of the save-file interoperability checks: writes sample
// worlds with the standard binary formatter, reads a save file and writes it
// again, prints a save file as the same JSON the game's save inspector
// prints, and times the formatter on a given file.
//
//   write-sample OUT [list|array]   a world with every record class
//   roundtrip IN OUT                deserialise IN, serialise to OUT
//   dump IN                         JSON of the records of IN on stdout
//   bench IN ROUNDS                 read and write IN ROUNDS times, print timings
using System;
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Numerics;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
using QVTPC;

public static class SaveTool
{
    const BindingFlags Fields = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;

    public static int Main(string[] args)
    {
        try
        {
            if (args.Length >= 2 && args[0] == "write-sample")
            {
                bool array = args.Length >= 3 && args[2] == "array";
                WriteFile(args[1], Sample.Build(array));
                return 0;
            }
            if (args.Length == 3 && args[0] == "roundtrip")
            {
                WriteFile(args[2], ReadFile(args[1]));
                return 0;
            }
            if (args.Length == 2 && args[0] == "dump")
            {
                var stdout = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false));
                stdout.Write(Dump(ReadFile(args[1])));
                stdout.Flush();
                return 0;
            }
            if (args.Length == 3 && args[0] == "bench")
            {
                Bench(args[1], int.Parse(args[2], CultureInfo.InvariantCulture));
                return 0;
            }
            Console.Error.WriteLine("usage: write-sample OUT [list|array] | roundtrip IN OUT | dump IN | bench IN ROUNDS");
            return 2;
        }
        catch (Exception e)
        {
            Console.Error.WriteLine(e.GetType().Name + ": " + e.Message);
            return 1;
        }
    }

    static object ReadFile(string path)
    {
        using (var s = File.OpenRead(path))
            return new BinaryFormatter().Deserialize(s);
    }

    static void WriteFile(string path, object root)
    {
        using (var s = File.Create(path))
            new BinaryFormatter().Serialize(s, root);
    }

    static void Bench(string path, int rounds)
    {
        byte[] bytes = File.ReadAllBytes(path);
        object root = null;
        var fmt = new BinaryFormatter();
        // One untimed round so the JIT has compiled the formatter's paths.
        root = fmt.Deserialize(new MemoryStream(bytes));
        fmt.Serialize(new MemoryStream(), root);
        var read = new Stopwatch();
        var write = new Stopwatch();
        long size = 0;
        for (int i = 0; i < rounds; ++i)
        {
            read.Start();
            root = fmt.Deserialize(new MemoryStream(bytes));
            read.Stop();
            var ms = new MemoryStream();
            write.Start();
            fmt.Serialize(ms, root);
            write.Stop();
            size = ms.Length;
        }
        Console.WriteLine("{\"read_ms\": " + (read.Elapsed.TotalMilliseconds / rounds).ToString("R", CultureInfo.InvariantCulture)
                          + ", \"write_ms\": " + (write.Elapsed.TotalMilliseconds / rounds).ToString("R", CultureInfo.InvariantCulture)
                          + ", \"bytes\": " + size + "}");
    }

    // ---- dump ---------------------------------------------------------------

    static string Dump(object root)
    {
        IList records;
        string kind;
        if (root is List<BaseTPCGameObject>) { records = (IList)root; kind = "list"; }
        else if (root is BaseTPCGameObject[]) { records = (IList)root; kind = "array"; }
        else throw new InvalidDataException("root is neither a list nor an array of world records");
        var sb = new StringBuilder();
        sb.Append("{\"root\": \"").Append(kind).Append("\", \"records\": [");
        for (int i = 0; i < records.Count; ++i)
        {
            sb.Append('\n');
            object r = records[i];
            if (r == null) sb.Append("null");
            else WriteObject(sb, r, true);
            if (i + 1 < records.Count) sb.Append(',');
        }
        sb.Append("\n]}\n");
        return sb.ToString();
    }

    static List<FieldInfo> PersistedFields(Type t)
    {
        var chain = new List<Type>();
        for (Type c = t; c != null && c != typeof(object); c = c.BaseType) chain.Insert(0, c);
        var result = new List<FieldInfo>();
        foreach (Type c in chain)
            foreach (FieldInfo f in c.GetFields(Fields))
                if (!f.IsNotSerialized) result.Add(f);
        return result;
    }

    static void WriteObject(StringBuilder sb, object o, bool withClass)
    {
        sb.Append('{');
        bool first = true;
        if (withClass)
        {
            sb.Append("\"class\": ");
            WriteString(sb, o.GetType().FullName);
            first = false;
        }
        foreach (FieldInfo f in PersistedFields(o.GetType()))
        {
            if (!first) sb.Append(", ");
            first = false;
            WriteString(sb, f.Name);
            sb.Append(": ");
            WriteValue(sb, f.GetValue(o));
        }
        sb.Append('}');
    }

    static void WriteValue(StringBuilder sb, object v)
    {
        if (v == null) { sb.Append("null"); return; }
        Type t = v.GetType();
        if (t.IsEnum) { sb.Append(Convert.ToInt64(v).ToString(CultureInfo.InvariantCulture)); return; }
        if (v is bool) { sb.Append((bool)v ? "true" : "false"); return; }
        if (v is int) { sb.Append(((int)v).ToString(CultureInfo.InvariantCulture)); return; }
        if (v is long) { sb.Append(((long)v).ToString(CultureInfo.InvariantCulture)); return; }
        if (v is float) { sb.Append(FloatText((float)v)); return; }
        if (v is string) { WriteString(sb, (string)v); return; }
        if (v is IDictionary)
        {
            sb.Append('[');
            bool first = true;
            foreach (DictionaryEntry e in (IDictionary)v)
            {
                if (!first) sb.Append(", ");
                first = false;
                sb.Append('[');
                WriteValue(sb, e.Key);
                sb.Append(", ");
                WriteValue(sb, e.Value);
                sb.Append(']');
            }
            sb.Append(']');
            return;
        }
        if (v is IList)
        {
            sb.Append('[');
            IList l = (IList)v;
            for (int i = 0; i < l.Count; ++i)
            {
                if (i > 0) sb.Append(", ");
                WriteValue(sb, l[i]);
            }
            sb.Append(']');
            return;
        }
        WriteObject(sb, v, false);
    }

    static void WriteString(StringBuilder sb, string s)
    {
        sb.Append('"');
        foreach (char c in s)
        {
            switch (c)
            {
                case '"': sb.Append("\\\""); break;
                case '\\': sb.Append("\\\\"); break;
                case '\b': sb.Append("\\b"); break;
                case '\f': sb.Append("\\f"); break;
                case '\n': sb.Append("\\n"); break;
                case '\r': sb.Append("\\r"); break;
                case '\t': sb.Append("\\t"); break;
                default:
                    if (c < 0x20) sb.Append("\\u").Append(((int)c).ToString("x4"));
                    else sb.Append(c);
                    break;
            }
        }
        sb.Append('"');
    }

    // Shortest decimal digits that read back to the same float, found with
    // exact integer arithmetic, then laid out like a script engine prints
    // numbers: plain notation for decimal exponents -7 < e < 21, else d.ddde±x.
    public static string FloatText(float f)
    {
        if (float.IsNaN(f) || float.IsInfinity(f)) throw new InvalidDataException("non-finite float");
        int bits = BitConverter.ToInt32(BitConverter.GetBytes(f), 0);
        bool neg = bits < 0;
        int expBits = (bits >> 23) & 0xFF;
        int frac = bits & 0x7FFFFF;
        if (expBits == 0 && frac == 0) return neg ? "-0.0" : "0";
        long m;
        int e;
        if (expBits == 0) { m = frac; e = -149; }
        else { m = frac | 0x800000; e = expBits - 150; }
        bool inclusive = (m & 1) == 0;
        // Everything scaled by 4 * 2^e: value 4m, upper bound 4m+2, lower 4m-2
        // (4m-1 at a power of two, where the gap below is half as wide).
        BigInteger vNum = 4 * m;
        BigInteger hiNum = 4 * m + 2;
        BigInteger loNum = (frac == 0 && expBits > 1) ? 4 * m - 1 : 4 * m - 2;
        int s = e - 2;
        BigInteger den = BigInteger.One;
        if (s >= 0) { vNum <<= s; hiNum <<= s; loNum <<= s; }
        else den <<= -s;

        int k = (int)Math.Floor(Math.Log10(Math.Abs((double)f)));
        while (ComparePow10(vNum, den, k) < 0) --k;
        while (ComparePow10(vNum, den, k + 1) >= 0) ++k;

        for (int p = 1; p <= 9; ++p)
        {
            int E = k - p + 1;
            // d = round-half-even(v / 10^E)
            BigInteger A = vNum, B = den;
            if (E >= 0) B *= BigInteger.Pow(10, E);
            else A *= BigInteger.Pow(10, -E);
            BigInteger d = BigInteger.DivRem(A, B, out BigInteger r);
            int c = (2 * r).CompareTo(B);
            if (c > 0 || (c == 0 && !d.IsEven)) d += 1;
            int exp = E;
            if (d == BigInteger.Pow(10, p)) { d /= 10; exp += 1; }
            // candidate = d * 10^exp ; compare with bounds
            BigInteger cn = d, cd = BigInteger.One;
            if (exp >= 0) cn *= BigInteger.Pow(10, exp);
            else cd = BigInteger.Pow(10, -exp);
            int lo = (cn * den).CompareTo(loNum * cd);
            int hi = (cn * den).CompareTo(hiNum * cd);
            bool ok = inclusive ? (lo >= 0 && hi <= 0) : (lo > 0 && hi < 0);
            if (!ok) continue;
            string digits = d.ToString(CultureInfo.InvariantCulture);
            int n = exp + digits.Length; // position of the decimal point
            return (neg ? "-" : "") + Layout(digits, n);
        }
        throw new InvalidOperationException("no shortest form found");
    }

    static string Layout(string digits, int n)
    {
        int len = digits.Length;
        if (len <= n && n <= 21) return digits + new string('0', n - len);
        if (0 < n && n <= 21) return digits.Substring(0, n) + "." + digits.Substring(n);
        if (-6 < n && n <= 0) return "0." + new string('0', -n) + digits;
        int x = n - 1;
        string mant = len > 1 ? digits.Substring(0, 1) + "." + digits.Substring(1) : digits;
        return mant + "e" + (x >= 0 ? "+" : "-") + Math.Abs(x).ToString(CultureInfo.InvariantCulture);
    }

    // Compares num/den with 10^k.
    static int ComparePow10(BigInteger num, BigInteger den, int k)
    {
        if (k >= 0) return num.CompareTo(den * BigInteger.Pow(10, k));
        return (num * BigInteger.Pow(10, -k)).CompareTo(den);
    }
}
