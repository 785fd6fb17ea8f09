object f_tcttable: Tf_tcttable
  Left = 0
  Top = 0
  Width = 541
  Height = 357
  Caption = 'TCTTable Demo'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 12
    Caption = 'Table Name'
  end
  object cb_tables: TCTLibComboBox
    Left = 84
    Top = 8
    Width = 193
    Height = 21
    Style = csDropDownList
    ItemHeight = 13
    TabOrder = 0
    OnChange = cb_tablesChange
    Sql = 'select name'#13#10'from sysobjects'#13#10'where type in ('#39'U'#39','#39'S'#39','#39'V'#39')'#13#10'order by name'
    DbName = 'db'
    MsgDialogs = []
    ShowDbMessages = []
    TrimResults = False
    RowsReturned = False
  end
  object DBGrid1: TDBGrid
    Left = 8
    Top = 40
    Width = 517
    Height = 250
    DataSource = DataSource1
    TabOrder = 1
  end
  object DBNavigator1: TDBNavigator
    Left = 8
    Top = 298
    Width = 240
    Height = 25
    DataSource = DataSource1
    TabOrder = 2
  end
  object btn_close: TButton
    Left = 450
    Top = 6
    Width = 75
    Height = 25
    Caption = 'Close'
    TabOrder = 4
    OnClick = btn_closeClick
  end
  object btn_openclose: TButton
    Left = 288
    Top = 6
    Width = 97
    Height = 25
    Caption = 'Open DataSet'
    TabOrder = 3
    OnClick = btn_opencloseClick
  end
  object Table1: TCTTable
    DbName = 'db'
    FetchRows = 1000
    TypeErrCont = True
    ReadOnly = False
    CachedUpdates = False
    MsgDialogs = []
    ShowDbMessages = [smDbMsg, smDbErr]
  end
  object DataSource1: TDataSource
    DataSet = Table1
  end
end
