// Turns a game description into its compiled data files.
#include "tools/gamedata/compiled_game.h"

#include "tools/gamedata/bytes.h"
#include "tools/gamedata/script_body.h"

namespace gamedata {

// Holds the built-in error messages and turns the fields of a CompiledGame into named files,
// written loose or into one pack. Files() is the common source: WriteLoose() walks its result
// directly, while PackFiles() wraps it as pack entries, adds dataFiles, and serves WritePacked().
// Nothing is cached, so a call builds the files anew from the fields as they stand then. The
// placeholders in a message take the engine's values by position, so editing a text must keep
// their kinds and their order.
std::vector<ErrorText> DefaultErrorTexts()
{
    // The number appears twice in an entry, as the code and after the "E" in the text, and both
    // must change together. The list is not sorted by code: 100242 stands between 101110 and
    // 101140, and ErrorTextTable writes the entries in just this order.
    return {
        {101000, "E101000 [%s]の[%s]の値 %I64d が範囲 %d～%d の外です。"},
        {101010, "E101010 [%s]の[%s]の値 %I64d が %d 未満です。"},
        {101020, "E101020 [%s]の[%s]の値 %I64d は色でも -1 でもありません。"},
        {101030, "E101030 [%s]の[%s]の値 %I64d は色ではありません。"},
        {101100, "E101100 配列の要素数が %d を超えました。"},
        {101110, "E101110 配列の要素数が 0 以下です。"},
        {100242, "E100242 パス[%s]が不正です。"},
        {101140, "E101140 変数の型が違います。"},
        {101150, "E101150 このシステム変数には代入できません。"},
        {101210, "E101210 [%s]の[%s]の値 %I64d が %d を超えています。"},
        {101220, "E101220 [%s]の[%s]の値 %I64d が負です。"},
        {101293, "E101293 [%s]のスレッド名[%s]が「/」で終わっています。"},
        {101300, "E101300 [%s]：[%s]に対応する[%s]がありません。"},
        {101400, "E101400 [%s]：スレッド[%s]がありません。"},
        {101420, "E101420 [%s]：システムスレッドは終了できません。"},
        {101600, "E101600 [%s]：[%s]の入れ子が %d を超えました。"},
        {102130, "E102130 [%s]：スクリプト[%s]がありません。"},
        {105000, "E105000 変数表の版が違います。"},
        {107010, "E107010 配列の添字が範囲外です。"},
        {108010, "E108010 変数 %d がありません。"},
        {108120, "E108120 ループの終わりに対応するループがありません。"},
        {108180, "E108180 ラベル[%s]がありません。"},
        {108210, "E108210 数値に変換できない文字列です。"},
        {160010, "E160010 文字列と数値は混ぜられません。"},
        {900000, "E900000 スレッドの状態文字列が正しくありません。"},
        {900030, "E900030 式に未定義の命令があります。"},
        {900050, "E900050 未定義のコマンドです。"},
        {900070, "E900070 変数定義の変数番号が範囲外です。"},
        {901000, "E901000 タイトルが長すぎます。"},
        {901020, "E901020 プロジェクト設定の値が不正です。"},
        {901030, "E901030 スクリプト番号が不正です。"},
        // Layers and the compositor.
        {100230, "E100230 グループ[%s]がありません。"},
        {100240, "E100240 [%s] 新しいレイヤの順番がありません。"},
        {100243, "E100243 [%s] 幅と高さの片方だけです。"},
        {100244, "E100244 [%s] 画像なしでは大きさを変えられません。"},
        {100310, "E100310 [%s](%d x %d)とマスク[%s](%d x %d)の大きさが違います。"},
        {101230, "E101230 [%s] レイヤ[%s]がありません。"},
        {101250, "E101250 [%s] レイヤ[%s]がありません。"},
        {101280, "E101280 [%s] グループに画像は置けません。"},
        {101295, "E101295 [%s]の[%s]には X と Y が要ります。"},
        {101281, "E101281 [%s]の[%s]には範囲を指定できません。"},
        {101282, "E101282 [%s]の[%s]には範囲を指定できません。"},
        {101283, "E101283 [%s]の[%s]には範囲を指定できません。"},
        {101284, "E101284 [%s]の[%s]には範囲を指定できません。"},
        {101291, "E101291 [%s] レイヤ[%s]はグループです。"},
        {101296, "E101296 [%s]の[%s]には複写先のレイヤが要ります。"},
        {101297, "E101297 [%s]の[%s]には入れ替えるレイヤが要ります。"},
        {101298, "E101298 [%s]の[%s]には描き込むレイヤが要ります。"},
        // Pictures.
        {100030, "E100030 [%s] ファイル[%s]は画像ではありません。"},
        {100091, "E100091 画像[%s]が大きすぎます。"},
        {100200, "E100200 PNG画像を読み込めませんでした。"},
        {100210, "E100210 JPEG画像を読み込めませんでした。"},
        {100215, "E100215 GIF画像を読み込めませんでした。"},
        // Sound.
        {101292, "E101292 [%s] グループにはサウンドファイルを置けません。"},
        {110010, "E110010 サウンドの初期化に失敗しました。"},
        {110200, "E110200 サウンドコマンドが溢れました。"},
        // Variable and string commands.
        {101450, "E101450 [%s]の[%s]の文字列が空です。"},
        {108200, "E108200 同じ種類の値は変換できません。"},
        {108220, "E108220 文字列変数ではありません。"},
        {120010, "E120010 開始文字が文字列の外です。"},
        {120020, "E120020 文字数が文字列の外です。"},
        {120110, "E120110 削除開始文字が文字列の外です。"},
        {120120, "E120120 削除文字数が文字列の外です。"},
        {900020, "E900020 パスがありません。"},
        // Windows and display modes.
        {101310, "E101310 [%s]の[%s]の値 %I64d はこのウィンドウには使えません。"},
        {101320, "E101320 [%s] 新しいウィンドウにタイトルがありません。"},
        {101330, "E101330 [%s]の[%s]の値 %I64d のウィンドウは隠せません。"},
        {105210, "E105210 画面の解像度を変えられませんでした。"},
        // Save data.
        {102100, "E102100 [%s]の[%s]のファイル[%s]を開けません。"},
        {102110, "E102110 [%s]の[%s]のデータがありません。"},
        {102120, "E102120 [%s] 変数の型が違います。[%s]で宣言された変数ではありません。"},
        {102140, "E102140 [%s] ファイル[%s]に書き込めません。(%d: %s)"},
        {102150, "E102150 [%s] ファイル名[%s]にフォルダは使えません。"},
        {102160, "E102160 [%s] ファイル名[%s]が長すぎます。"},
        {102170, "E102170 [%s]の[%s] %I64d 番はもう書き込み待ちです。"},
        {108030, "E108030 セーブファイルではないか、壊れています。"},
        {108040, "E108040 セーブファイルの版が違います。"},
        {108050, "E108050 レイヤのデータは変数に読み込めません。"},
        {108070, "E108070 セーブデータの大きさが不正です。"},
        {108080, "E108080 配列の次元数が違います。"},
        {108090, "E108090 配列の大きさが違います。"},
        {108100, "E108100 変数のデータはレイヤに読み込めません。"},
        {108110, "E108110 レイヤのデータが不正です。"},
        // The message and the fonts.
        {102000, "E102000 メッセージが長すぎます。"},
        {102030, "E102030 一度に追加する値が長すぎます。"},
        {102040, "E102040 フォントを作成できませんでした。"},
        {101240, "E101240 [%s]の[%s]のフォント番号 %I64d がフォントの数 %d を超えています。"},
        {900010, "E900010 メッセージの命令が不正です。"},
    };
}

// The seven fixed files come first and the script bodies last, and both output forms keep this
// order. The names use the game's backslash form and start with "kvbin\"; WriteLoose() relies on
// that prefix when it cuts the names.
std::vector<std::pair<std::string, std::string>> CompiledGame::Files() const
{
    std::vector<std::pair<std::string, std::string>> files = {
        {"kvbin\\kve.kbn", ErrorTextTable(errorTexts)},
        {"kvbin\\kvc.kbn", CommandListFile(commands, commandOptions)},
        {"kvbin\\kvt.kbn", VarTableFile(highestVariable, variableTag)},
        {"kvbin\\kvt_list.kbn", ScriptListFile(scripts)},
        {"kvbin\\kvv.kbn", VarDefinitionsFile(variables)},
        {"kvbin\\kvl.kbn", LabelTableFile(labels)},
        {"kvbin\\kvcfg.kbn", ProjectSettingsFile(settings)},
    };
    // Names come from the numbers in bodies, not from scripts: listing a script does not create a
    // body file, and adding a body does not list its script. Two bodies with one number give two
    // entries of the same name.
    for (const auto& body : bodies) files.push_back({BodyFileName(body.number), body.bytes});
    return files;
}

// The store argument applies to the compiled files alone. Entries of dataFiles are copied whole
// and keep the store and type they already carry.
std::vector<PackFile> CompiledGame::PackFiles(PackStore store) const
{
    std::vector<PackFile> files;
    // The loop keeps the temporary vector from Files() alive until it ends, so name and bytes stay
    // valid while they are copied.
    for (auto& [name, bytes] : Files()) {
        PackFile file;
        file.name = name;
        file.bytes = bytes;
        file.store = store;
        files.push_back(std::move(file));
    }
    files.insert(files.end(), dataFiles.begin(), dataFiles.end());
    return files;
}

// Stops at the first file that fails and returns false; files written before it stay on disk.
bool CompiledGame::WriteLoose(const std::string& folder) const
{
    for (auto& [name, bytes] : Files()) {
        // Drops the six characters of "kvbin\" and puts the folder back with a forward slash, so
        // "kvbin\kvc.kbn" becomes folder + "/kvbin/kvc.kbn".
        std::string path = folder + "/kvbin/" + name.substr(6);
        if (!WriteWholeFile(path, bytes)) return false;
    }
    for (const PackFile& file : dataFiles) {
        std::string path = file.name;
        // Data files may lie in deeper folders, so all their backslashes are turned: "a\b\c.png"
        // is written as "a/b/c.png". The change is made on a copy, because the pack form still
        // needs the name as the game spells it.
        for (char& c : path)
            if (c == '\\') c = '/';
        if (!WriteWholeFile(folder + "/" + path, file.bytes)) return false;
    }
    return true;
}

// Takes the default store of PackFiles(), so the compiled files go in as Zlib entries.
bool CompiledGame::WritePacked(const std::string& folder, const std::string& packName) const
{
    return WritePack(folder + "/" + packName, PackFiles());
}

} // namespace gamedata
